# Entry point of the freestanding Alpha test programs.
#
# The initial stack holds argc at 0(sp), then the argument pointers ending in
# a 0, then the environment pointers ending in a 0.  Neither the loader nor
# the kernel is trusted to hand over a usable gp, so it is computed here.

	.set noreorder
	.text
	.align 4
	.globl _start
	.ent _start
_start:
	.frame $30, 0, $26, 0
	br $29, 1f
1:	ldgp $29, 0($29)
	.prologue 0
	mov $31, $15		# no frame pointer and no return address
	mov $31, $26
	ldq $16, 0($30)		# argc
	lda $17, 8($30)		# argv
	s8addq $16, $17, $18	# argv + 8 * argc
	lda $18, 8($18)		# envp, behind the 0 that ends argv
	lda $30, -32($30)	# keep the initial block out of main's way
	lda $27, main
	jsr $26, ($27), main
	ldgp $29, 0($26)
	mov $0, $16
	lda $27, exit
	jsr $26, ($27), exit
2:	br $31, 2b		# exit does not return
	.end _start

	.section .note.GNU-stack, "", @progbits
