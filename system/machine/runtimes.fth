( The runtimes that compiled cells and code fields reach. They have   )
( no headers and fill 015Ah to 01C0h exactly, in this order; the      )
( compiler, the saver and the tools rely on where each one is.        )
( SI is the instruction pointer, BP the return stack, BX the top of   )
( the data stack; each runtime ends in its own dispatch.              )

HEX

15A HERE=

( A literal: the cell after LIT is the value.                         )
HEADLESS CODE LIT ( -- x )
   BX PUSH,  AX LODS,  AX BX MOV,  NXT,
END-CODE

( A cell array's parameter field holds the address of its table.      )
HEADLESS CODE DOARRAY ( n -- a )
   AX DI XCHG,  BX BX ADD,  3 [DI] BX ADD,  NXT,
END-CODE

( A variable pushes the address behind its code field.                )
HEADLESS CODE DOVAR ( -- a )
   BX PUSH,  AX BX XCHG,  3 #, BX ADD,  NXT,
END-CODE

( Only exactly 0 branches; the flag goes either way.                  )
HEADLESS CODE ?BRANCH ( f -- )
   BX BX OR,  BX POP,
   0=, IF,  0 [SI] SI MOV,  NXT,  THEN,
   SI INC,  SI INC,  NXT,
END-CODE

HEADLESS CODE BRANCH ( -- )
   0 [SI] SI MOV,  NXT,
END-CODE

( Enter a colon definition: its body starts behind the code field.    )
HEADLESS CODE DOCOL ( -- )
   SWITCH,  SI PUSH,  SWITCH,
   AX SI XCHG,  3 #, SI ADD,  NXT,
END-CODE

( A DOES> child jumps to the call that DOES> laid in its defining     )
( word; the call leaves the address of the DOES> part on the stack.   )
HEADLESS CODE DODOES ( -- a )
   SWITCH,  SI PUSH,  SWITCH,  SI POP,
   BX PUSH,  AX BX XCHG,  3 #, BX ADD,  NXT,
END-CODE

( The count goes to the return stack and the loop starts with its     )
( test: the inline cell points at the loop's closing runtime.         )
HEADLESS CODE (FOR) ( n -- )
   SWITCH,  BX PUSH,  SWITCH,  BX POP,
   0 [SI] SI MOV,  NXT,
END-CODE

( A borrow means the count was already 0: the loop is done.           )
HEADLESS CODE (NEXT) ( -- )
   1 #, 0 [BP] W-PTR SUB,
   CS, NOT, IF,  0 [SI] SI MOV,  NXT,  THEN,
   BP INC,  BP INC,  SI INC,  SI INC,  NXT,
END-CODE

1C1 HERE=

( The first header of the dictionary. Its code is the null word's.    )
CODE EXIT ( -- )
   SWITCH,  SI POP,  SWITCH,  NXT,
END-CODE

DECIMAL
