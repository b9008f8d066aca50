# The smallest program: its entry point returns at once.
	.text
	.globl	start
start:
	ret
