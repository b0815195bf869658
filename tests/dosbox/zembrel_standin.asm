; A stand-in for the module's program, so the launcher batch file can be run
; for real in a DOS shell. It records the command tail it was given and the
; drive and directory it was started in, in C:\ZEMBREL.OUT:
;   ARG=<command tail as DOS passed it>
;   CWD=<drive>:\<directory>
; Built with: nasm -f bin -o ZEMBREL.EXE zembrel_standin.asm (from tests/dosbox/)
bits 16
org 0

%include "mz_header.inc"

image:
start:
    mov ax, cs
    mov ds, ax                     ; our data; ES still holds the PSP
    mov di, IMG(out_arg)
    mov cl, [es:0x80]              ; command tail length
    xor ch, ch
    mov si, 0x81
.copy_tail:
    jcxz .tail_done
    mov al, [es:si]
    mov [di], al
    inc si
    inc di
    dec cx
    jmp .copy_tail
.tail_done:
    push ds
    pop es                         ; from here on ES = DS
    mov si, IMG(cwd_label)
    call append_text

    mov ah, 0x19                   ; current drive
    int 0x21
    add al, 'A'
    stosb
    mov al, ':'
    stosb
    mov al, '\'
    stosb
    mov ah, 0x47                   ; current directory of the current drive
    xor dl, dl
    mov si, IMG(dir_buffer)
    int 0x21
    mov si, IMG(dir_buffer)
    call append_text
    mov al, 13
    stosb
    mov al, 10
    stosb

    mov ah, 0x3C                   ; create the record file
    xor cx, cx
    mov dx, IMG(record_name)
    int 0x21
    jc .fail
    mov bx, ax
    mov ah, 0x40                   ; write it
    mov cx, di
    sub cx, IMG(out_text)
    mov dx, IMG(out_text)
    int 0x21
    mov ah, 0x3E                   ; close
    int 0x21
    mov ax, 0x4C00
    int 0x21
.fail:
    mov ax, 0x4C01
    int 0x21

; Copies the zero-ended text at DS:SI to ES:DI (without the zero).
append_text:
    lodsb
    or al, al
    jz .done
    stosb
    jmp append_text
.done:
    ret

record_name: db 'C:\ZEMBREL.OUT', 0
cwd_label:   db 13, 10, 'CWD=', 0
out_text:    db 'ARG='
out_arg:     times 260 db 0  ; the tail, then the directory line
dir_buffer:  times 68 db 0
file_end:
