; Code written anew in every frame: 200 routines `mov ax, N` + `retf` (N = frame x 200 + i),
; 64 KiB above the program, each called once; the sum of what they return goes to DAC register 1
; (low six bits red, bits 8-13 green, blue 0) before the frame's retrace wait. Runs until the
; frame limit.
%include "common.inc"
routines equ 200
  mov ax, cs
  add ax, 1000h
  mov es, ax
  mov word [es:0FF02h], ax      ; the far pointer's segment
  xor bp, bp                    ; N of the frame's first routine
frame:
  xor di, di
  mov ax, bp
  mov cx, routines
.write:
  mov byte [es:di], 0B8h        ; mov ax, imm16
  mov [es:di + 1], ax
  mov byte [es:di + 3], 0CBh    ; retf
  add di, 4
  inc ax
  loop .write
  xor bx, bx
  xor di, di
  mov cx, routines
.call:
  mov [es:0FF00h], di
  call far [es:0FF00h]
  add bx, ax
  add di, 4
  loop .call
  mov dx, 3C8h
  mov al, 1
  out dx, al
  inc dx
  mov al, bl
  out dx, al
  mov al, bh
  out dx, al
  xor al, al
  out dx, al
  wait_retrace_start
  add bp, routines
  jmp frame
