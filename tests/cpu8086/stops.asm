; The sandbox's stops, chosen by the byte at image offset 1000h (in the font sheet): 0 a DOS
; function that is not provided, 1 an interrupt that is not provided, 2 a loop that never waits
; for the retrace, 3 hlt, 4 a video mode that is not provided, 5 an encoding that the emulator
; cannot translate (a far jump through a register), 6 a load from beyond the 1 MiB through a
; 32-bit offset.
%include "common.inc"
  mov bl, [cs:1000h]
  cmp bl, 0
  je .dos
  cmp bl, 1
  je .interrupt
  cmp bl, 2
  je .loop
  cmp bl, 3
  je .halt
  cmp bl, 5
  je .untranslatable
  cmp bl, 6
  je .beyond
  mov ax, 0012h
  int 10h
.dos:
  mov ah, 3Dh
  int 21h
.interrupt:
  int 33h
.loop:
  jmp .loop
.halt:
  cli
  hlt
.untranslatable:
  db 0FFh, 0ECh         ; jmp far sp: no such instruction
.beyond:
  mov ebx, 200000h
  mov al, [ebx]
