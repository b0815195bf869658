; A probe program for the set-up tests in DOS: it stands in for every
; program a set-up starts. Each run appends one line to C:\RUN.LOG:
;   RAN <its own path> IN <drive>:\<directory> ARG[<command tail>]
; so that the test sees which program ran, from which directory, with which
; argument. The same file serves as NAME.EXE and NAME.COM: DOS loads it by
; its MZ header whatever its extension.
; Built with: nasm -f bin -o PROBE.EXE probe.asm (from tests/dosbox/)
bits 16
org 0

%include "mz_header.inc"

image:
start:
    mov ax, cs
    mov ds, ax                     ; our data
    mov bp, es                     ; the PSP
    push ds
    pop es                         ; from here on ES = DS
    mov di, IMG(out_text)
    mov si, IMG(ran_label)
    call append_text
    call append_own_path
    mov si, IMG(in_label)
    call append_text
    call append_directory
    mov si, IMG(arg_label)
    call append_text
    call append_tail
    mov al, ']'
    stosb
    mov ax, 0x0A0D
    stosw
    call append_to_log
    mov ax, 0x4C00
    int 0x21

; The program's own path: in the environment (PSP:2Ch), after the
; variables' double zero and a count word.
append_own_path:
    push ds
    mov ds, bp
    mov ds, [0x2C]
    xor si, si
.variable:
    lodsb
    or al, al
    jnz .variable
    lodsb
    or al, al
    jnz .variable
    add si, 2
.copy:
    lodsb
    or al, al
    jz .done
    stosb
    jmp .copy
.done:
    pop ds
    ret

; The current drive and its directory.
append_directory:
    mov ah, 0x19
    int 0x21
    add al, 'A'
    stosb
    mov ax, ':\'                   ; ':' then '\'
    stosw
    mov ah, 0x47
    xor dl, dl
    mov si, IMG(dir_buffer)
    int 0x21
    mov si, IMG(dir_buffer)
    jmp append_text

; The command tail as DOS passed it (PSP:80h).
append_tail:
    push ds
    mov ds, bp
    mov cl, [0x80]
    xor ch, ch
    mov si, 0x81
    rep movsb
    pop ds
    ret

; Opens C:\RUN.LOG (made when missing) and writes the line at its end.
append_to_log:
    mov ax, 0x3D01
    mov dx, IMG(log_name)
    int 0x21
    jnc .opened
    mov ah, 0x3C
    xor cx, cx
    mov dx, IMG(log_name)
    int 0x21
    jc .failed
.opened:
    mov bx, ax
    mov ax, 0x4202
    xor cx, cx
    xor dx, dx
    int 0x21
    mov ah, 0x40
    mov cx, di
    sub cx, IMG(out_text)
    mov dx, IMG(out_text)
    int 0x21
    mov ah, 0x3E
    int 0x21
    ret
.failed:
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

log_name:   db 'C:\RUN.LOG', 0
ran_label:  db 'RAN ', 0
in_label:   db ' IN ', 0
arg_label:  db ' ARG[', 0
dir_buffer: times 68 db 0
out_text:   times 400 db 0
file_end:
