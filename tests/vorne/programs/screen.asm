; Leaves a screen to be read back with --screen: a DOS line, a teletype line
; long enough to wrap, the PC's own glyphs, characters put with an attribute
; at a cursor position, and a line at the bottom; then return code 3.
        bits 16
        cpu 8086
        org 100h

        mov dx, msg_dos
        mov ah, 09h
        int 21h

        mov cx, 85                  ; five past the right margin
        mov al, 'a'
.long:  push ax
        mov ah, 0Eh
        mov bx, 0007h
        int 10h
        pop ax
        inc al
        cmp al, 'z' + 1
        jne .same
        mov al, 'a'
.same:  loop .long

        mov si, glyphs
        call teletype

        mov ah, 02h                 ; row 10, column 20
        mov bh, 0
        mov dx, 0A14h
        int 10h
        mov ax, 0900h + 'X'         ; five of them, yellow on blue
        mov bx, 001Eh
        mov cx, 5
        int 10h

        mov ah, 02h
        mov bh, 0
        mov dx, 1800h               ; row 24
        int 10h
        mov si, bottom
        call teletype

        mov ax, 4C03h
        int 21h

teletype:
        lodsb
        or al, al
        jz .done
        mov ah, 0Eh
        mov bx, 0007h
        int 10h
        jmp teletype
.done:  ret

msg_dos db 'dos line', 13, 10, '$'
glyphs  db 13, 10, 0C9h, 0CDh, 0BBh, 01h, 13, 10, 0
bottom  db 'bottom', 0
