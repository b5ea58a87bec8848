; The tour as a .COM program: one segment for everything.
        bits 16
        cpu 8086
        org 100h
        section code
        section data follows=code
        section code
start:  jmp main
%include "tour_body.inc"
