# setjmp and longjmp of the freestanding Alpha test programs (declared in
# tlib.h). The buffer holds 18 quadwords: s0-s6, ra, sp, gp, then f2-f9.
# longjmp leaves with `ret` to the return address that setjmp saved, as the
# C library's own longjmp does, so the simulators see a return that matches
# none of the calls they track.

# The buffer's registers, each moved by IOP (integer) or FOP (floating).
	.macro	jmp_buf_registers iop, fop
	\iop	$9,   0($16)
	\iop	$10,  8($16)
	\iop	$11, 16($16)
	\iop	$12, 24($16)
	\iop	$13, 32($16)
	\iop	$14, 40($16)
	\iop	$15, 48($16)
	\iop	$26, 56($16)
	\iop	$30, 64($16)
	\iop	$29, 72($16)
	\fop	$f2, 80($16)
	\fop	$f3, 88($16)
	\fop	$f4, 96($16)
	\fop	$f5, 104($16)
	\fop	$f6, 112($16)
	\fop	$f7, 120($16)
	\fop	$f8, 128($16)
	\fop	$f9, 136($16)
	.endm

	.text
	.align	4
	.globl	setjmp
	.globl	_setjmp
	.ent	setjmp
setjmp:
_setjmp:
	.frame	$30, 0, $26, 0
	.prologue 0
	jmp_buf_registers stq, stt
	mov	$31, $0
	ret	$31, ($26), 1
	.end	setjmp

	.align	4
	.globl	longjmp
	.globl	_longjmp
	.ent	longjmp
longjmp:
_longjmp:
	.frame	$30, 0, $26, 0
	.prologue 0
	jmp_buf_registers ldq, ldt
	mov	$17, $0
	bne	$0, 1f
	lda	$0, 1($31)
1:	ret	$31, ($26), 1
	.end	longjmp

	.section .note.GNU-stack, "", @progbits
