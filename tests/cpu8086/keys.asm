; A keyboard handler put in front of the BIOS handler: Esc is handed on, every other byte is
; acknowledged and dropped. The program waits a frame at a time until a key is in the buffer,
; reads it, puts the BIOS handler back, then waits for one more key through int 16h AH=00h
; (which sees every key again) and exits.
%include "common.inc"
  jmp short start
previous: dd 0
start:
  xor ax, ax
  mov es, ax
  cli
  mov ax, [es:9 * 4]
  mov [cs:previous], ax
  mov ax, [es:9 * 4 + 2]
  mov [cs:previous + 2], ax
  mov word [es:9 * 4], filter
  mov [es:9 * 4 + 2], cs
  sti
.frame:
  wait_retrace_start
  mov ah, 01h
  int 16h
  jz .frame
  mov ah, 00h
  int 16h
  xor ax, ax
  mov es, ax
  cli
  mov ax, [cs:previous]
  mov [es:9 * 4], ax
  mov ax, [cs:previous + 2]
  mov [es:9 * 4 + 2], ax
  sti
  mov ah, 00h
  int 16h
  exit 0
filter:
  push ax
  in al, 60h
  cmp al, 01h
  jne .drop
  pop ax
  jmp far [cs:previous]
.drop:
  in al, 61h
  or al, 80h
  out 61h, al
  and al, 7Fh
  out 61h, al
  mov al, 20h
  out 20h, al
  pop ax
  iret
