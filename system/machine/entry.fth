( The fixed bottom of the image: the entry code that DOS starts at     )
( 0100h, the null word, and the system variables. Everything here     )
( sits at an address that other code, the saver and the tools know.   )

HEX

100 HERE=

( Both stacks live in the stack segment, STACK-SEGMENT paragraphs     )
( above the code, and grow down: the data stack is empty when SP is   )
( S0, the return stack when BP is R0.                                 )
2000 EQU STACK-SEGMENT ( -- n )
7FFE EQU S0 ( -- a )
FFFE EQU R0 ( -- a )

( Both stacks empty, then on into the cold start.                     )
LABEL ENTRY ( -- )
   R0 #, BP MOV,   S0 #, SP MOV,
END-CODE
( The cold start's code field is the cell behind the B8, as a         )
( deferred word's vector is; it is set once RESET exists. The add's   )
( operand, the cell right below STACK-SET, is the stack-segment       )
( distance that SAVE pins.                                            )
LABEL COLD-START ( -- )
   0 #, AX MOV,
   CS PUSH,  BX POP,   STACK-SEGMENT #, BX ADD,
END-CODE
LABEL STACK-SET ( -- )
   BX SS MOV,
   AX JMP,
END-CODE

113 HERE=

( The oldest header of both vocabularies, with an empty name. A parse )
( that finds nothing left finds this word, and running it returns     )
( from the loop that ran it, just as EXIT does.                       )
NULL-HEADER
   SWITCH,  SI POP,  SWITCH,  NXT,

120 HERE=

( The system variables fill the cells up to the runtimes at 015Ah.    )
( cells.fth names each one and gives it the value a freshly saved     )
( image holds; the cross-compiler stores H and the two thread heads   )
( when the build ends.                                                )
15A HERE - ALLOT

DECIMAL
