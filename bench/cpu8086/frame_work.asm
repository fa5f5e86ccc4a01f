; One show frame's work, forever: an 8.5 kB block move (by words) in the data segment, a retrace wait, then
; 8,000 stores into video memory at offsets from a table, each byte from a buffer.
bits 16
org 0
  mov ax, 0013h
  int 10h
  mov ax, cs
  add ax, 1000h         ; 64 KiB above the code: table at 0, buffer at 4000h, block at 8000h
  mov ds, ax
  mov es, ax
  xor di, di
  xor ax, ax
  mov cx, 8000
.table:                 ; offsets spread over the frame buffer
  stosw
  add ax, 7
  cmp ax, 64000
  jb .next
  sub ax, 64000
.next:
  loop .table
.frame:
  push ds
  pop es
  mov si, 8002h
  mov di, 8000h
  mov cx, 8520 / 2
  rep movsw
  mov dx, 3DAh
.set:
  in al, dx
  test al, 8
  jnz .set
.clear:
  in al, dx
  test al, 8
  jz .clear
  mov ax, 0A000h
  mov es, ax
  xor si, si
  mov bx, 4000h
  mov cx, 8000
.draw:
  lodsw
  mov di, ax
  mov al, [bx]
  inc bx
  mov [es:di], al
  loop .draw
  jmp .frame
