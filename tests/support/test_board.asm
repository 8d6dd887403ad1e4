; A small DOS board for the emulator tests: it drives the UART of COM1
; itself, as a BBS of its day did.
;   BOARD.COM     answer a call (raise DTR, RING -> ATA, CONNECT), greet,
;                 write C:\DOOR.SYS for the door entry and return
;   BOARD.COM A   after the door: greet again and hang up (drop DTR)
; Assembled with: nasm -f bin -I DIR/ -o BOARD.COM test_board.asm, where
; DIR holds doorsys.bin, the DOOR.SYS the board writes.
        org 100h

COM1    equ 3F8h
LSR     equ COM1+5
MCR     equ COM1+4

start:  call uart_init
        cmp byte [80h], 0          ; length of the command tail
        je answer
        ; after the door: the line stays up, the caller is still there
        mov si, again_text
        call send_text
        call settle
        mov dx, MCR
        xor al, al                 ; DTR and RTS down: the modem hangs up
        out dx, al
        call settle
        mov ax, 4C00h
        int 21h

answer: mov dx, MCR
        mov al, 0Bh                ; DTR, RTS, OUT2: ready for a call
        out dx, al
        mov dx, ready_name         ; tells the test the board waits for a ring
        call touch
        mov si, ring
        call wait_for
        mov si, ata
        call send_text
        mov si, connect
        call wait_for
        mov si, lf
        call wait_for
        mov si, greet_text
        call send_text
        call settle
        ; the drop file for the door entry
        mov ah, 3Ch
        xor cx, cx
        mov dx, drop_name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, drop_end - drop_text
        mov dx, drop_text
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; 57600 bit/s, 8 data bits, no parity, one stop bit, no interrupts
uart_init:
        mov dx, COM1+3
        mov al, 80h
        out dx, al
        mov dx, COM1
        mov al, 2
        out dx, al
        inc dx
        xor al, al
        out dx, al
        mov dx, COM1+3
        mov al, 3
        out dx, al
        mov dx, COM1+1
        xor al, al
        out dx, al
        ret

; Creates the empty file named at DS:DX.
touch:  mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .done
        mov bx, ax
        mov ah, 3Eh
        int 21h
.done:  ret

; Reads the line until the NUL-terminated text at SI has come.
wait_for:
        xor bx, bx                 ; characters of the text matched
.next:  mov dx, LSR
.poll:  in al, dx
        test al, 1
        jz .poll
        mov dx, COM1
        in al, dx
        cmp al, [si+bx]
        jne .miss
        inc bx
        cmp byte [si+bx], 0
        jne .next
        ret
.miss:  xor bx, bx
        cmp al, [si]
        jne .next
        inc bx
        jmp .next

; Sends the NUL-terminated text at SI.
send_text:
        lodsb
        or al, al
        jz .done
        mov ah, al
        mov dx, LSR
.poll:  in al, dx
        test al, 20h
        jz .poll
        mov al, ah
        mov dx, COM1
        out dx, al
        jmp send_text
.done:  ret

; Waits until the transmitter is empty, then about half a second, so the
; modem has passed everything on.
settle: mov dx, LSR
.poll:  in al, dx
        test al, 40h
        jz .poll
        xor ah, ah
        int 1Ah
        mov bx, dx
.tick:  xor ah, ah
        int 1Ah
        sub dx, bx
        cmp dx, 9
        jb .tick
        ret

ring        db 'RING', 0
ata         db 'ATA', 13, 0
connect     db 'CONNECT', 0
lf          db 10, 0
greet_text  db 'Welcome to the DOS test board', 13, 10, 0
again_text  db 13, 10, 'Back on the DOS test board after the door', 13, 10, 0
ready_name  db 'READY.FLG', 0
drop_name   db 'C:\DOOR.SYS', 0
drop_text:  incbin "doorsys.bin"
drop_end:
