( The fixed bottom of the image: the entry code that DOS starts at     )
( 0100h, the null word, and the system variables. Everything here     )
( sits at an address that other code, the saver and the tools know.   )

HEX

100 HERE=

( Both stacks empty, the stack segment 2000h paragraphs above the     )
( code, then into the cold start. The mov ax is patched with the      )
( code field of RESET once RESET exists; the add's operand at 010Dh   )
( is the stack-segment distance that SAVE pins to 2000h.              )
LABEL ENTRY ( -- )
   -2 #, BP MOV,   7FFE #, SP MOV,   0 #, AX MOV,
   CS PUSH,  BX POP,   2000 #, BX ADD,   BX SS MOV,
   AX JMP,
END-CODE

113 HERE=

( The oldest header of both vocabularies, with an empty name. A parse )
( that finds nothing left finds this word, and running it returns     )
( from the loop that ran it, just as EXIT does.                       )
NULL-HEADER
   SWITCH,  SI POP,  SWITCH,  NXT,

120 HERE=

( The system variables, with the values a freshly saved image holds.  )
( The cross-compiler fills in H and the two thread heads at the end.  )
0 ,  0 ,                        ( 0120 PREV    0122 OLDEST          )
7FFF ,  7FFF ,  7FFF ,  7FFF ,  ( 0124 the buffer table: all empty  )
EF00 ,                          ( 012C TIB                          )
0 ,  -1 ,                       ( 012E H/LESS  0130 HEADERS         )
DECIMAL 16 ,  17 , HEX          ( 0132 SPAN    0134 >IN             )
0 ,  0 ,  0 ,                   ( 0136 BLK     0138 dA   013A SCR   )
7 ,                             ( 013C ATTR: light grey on black    )
0 ,  0 ,                        ( 013E >FIN    0140 FBLK            )
DECIMAL 16 , HEX  0 ,           ( 0142 #TIB    0144 #FIB            )
EDFE ,  0 ,  0 ,                ( 0146 FIB     0148 FIBH  014A EBUF )
DECIMAL 10 , HEX                ( 014C BASE                         )
0 ,                             ( 014E H                            )
0 ,  0 ,                        ( 0150 0152, spare                  )
0 ,  0 ,                        ( 0154 COMPILER head  0156 FORTH    )
2 ,                             ( 0158 CONTEXT: FORTH               )

15A HERE=

DECIMAL
