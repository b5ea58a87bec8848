; The tour as an MZ executable: code, data and stack in segments of their
; own, the data segment found through a relocation that the loader applies.
        bits 16
        cpu 8086

HEADER_SIZE     equ 20h
CODE_SIZE       equ 400h
DATA_SIZE       equ 200h
STACK_SIZE      equ 200h
IMAGE_SIZE      equ CODE_SIZE + DATA_SIZE
FILE_SIZE       equ HEADER_SIZE + IMAGE_SIZE

        section header start=0
        db 'MZ'
        dw FILE_SIZE % 512          ; bytes in the last page
        dw (FILE_SIZE + 511) / 512  ; pages
        dw 1                        ; relocations
        dw HEADER_SIZE / 16         ; header paragraphs
        dw STACK_SIZE / 16          ; paragraphs needed beyond the image
        dw 0FFFFh                   ; paragraphs wanted
        dw IMAGE_SIZE / 16          ; SS, from the load segment
        dw STACK_SIZE               ; SP
        dw 0                        ; checksum
        dw start                    ; IP
        dw 0                        ; CS, from the load segment
        dw relocations
        dw 0                        ; overlay
relocations:
        dw data_segment + 1, 0      ; the operand of the MOV below
        times HEADER_SIZE - ($ - $$) db 0

        section code start=HEADER_SIZE vstart=0
        section data start=HEADER_SIZE+CODE_SIZE vstart=0
        section code
start:
data_segment:
        mov ax, CODE_SIZE / 16      ; the loader adds the load segment
        mov ds, ax
        mov es, ax
        jmp main

%include "tour_body.inc"

        section code
        times CODE_SIZE - ($ - $$) db 0
        section data
        times DATA_SIZE - ($ - $$) db 0
