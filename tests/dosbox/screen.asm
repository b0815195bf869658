; SCREEN.COM, for the set-up tests in DOS: what the shell says goes to the
; text screen only, so the test reads it from there.
;   SCREEN 50      switches to 80x50 text (room for more messages)
;   SCREEN C       clears the screen, keeping its rows
;   SCREEN FILE    writes the screen's rows, trailing blanks cut, to FILE
; Built with: nasm -f bin -o SCREEN.COM screen.asm
bits 16
org 0x100

    mov si, 0x81
.skip:
    lodsb
    cmp al, ' '
    je .skip
    cmp al, 'C'
    je clear
    cmp al, '5'
    je fifty_rows
    dec si
    jmp dump

fifty_rows:
    mov ax, 0x0003
    int 0x10
    mov ax, 0x1112                 ; the 8x8 font: 50 rows
    xor bl, bl
    int 0x10
    jmp done

clear:
    call last_row
    mov dh, al
    mov ax, 0x0600
    mov bh, 0x07
    xor cx, cx
    mov dl, 79
    int 0x10
    mov ah, 0x02
    xor bh, bh
    xor dx, dx
    int 0x10
    jmp done

; AL: the number of the last row, as the BIOS keeps it.
last_row:
    push ds
    mov ax, 0x40
    mov ds, ax
    mov al, [0x84]
    pop ds
    ret

dump:
    mov di, name
.name:
    lodsb
    cmp al, 13
    je .named
    cmp al, ' '
    je .named
    stosb
    jmp .name
.named:
    mov byte [di], 0
    call last_row
    inc al
    xor ah, ah
    mov cx, ax
    mov ax, 0xB800
    mov fs, ax
    xor bx, bx
    mov di, buffer
.row:
    push cx
    mov cx, 80
    mov dx, di                     ; where this row starts in the buffer
.cell:
    mov al, [fs:bx]
    add bx, 2
    stosb
    loop .cell
.trim:
    cmp di, dx
    je .end_of_row
    cmp byte [di - 1], ' '
    jne .end_of_row
    dec di
    jmp .trim
.end_of_row:
    mov ax, 0x0A0D
    stosw
    pop cx
    loop .row
    mov ah, 0x3C
    xor cx, cx
    mov dx, name
    int 0x21
    jc done
    mov bx, ax
    mov ah, 0x40
    mov cx, di
    sub cx, buffer
    mov dx, buffer
    int 0x21
    mov ah, 0x3E
    int 0x21
done:
    mov ax, 0x4C00
    int 0x21

name:   times 80 db 0
buffer:
