( Memory: cells and bytes in the dictionary segment, far cells and    )
( bytes in any segment, the segment below the offset, and the ports. )
( Nothing is aligned and no address is checked.                       )

CODE @ ( a -- x )  0 [BX] BX MOV,  NXT,  END-CODE
CODE ! ( x a -- )  AX POP,  AX 0 [BX] MOV,  BX POP,  NXT,  END-CODE
CODE N! ( x a -- x )  AX POP,  AX 0 [BX] MOV,  AX BX MOV,  NXT,  END-CODE
CODE +! ( n a -- )  AX POP,  AX 0 [BX] ADD,  BX POP,  NXT,  END-CODE
CODE C@ ( a -- c )  0 [BX] BL MOV,  BH BH XOR,  NXT,  END-CODE
CODE C! ( c a -- )  AX POP,  AL 0 [BX] MOV,  BX POP,  NXT,  END-CODE
CODE C@+ ( a -- a+1 c )
   0 [BX] AL MOV,  AH AH XOR,  BX INC,  BX PUSH,  AX BX MOV,  NXT,
END-CODE
( The high cell of a double sits at the lower address.                )
CODE 2@ ( a -- x1 x2 )
   2 [BX] AX MOV,  AX PUSH,  0 [BX] BX MOV,  NXT,
END-CODE
CODE 2! ( x1 x2 a -- )
   AX POP,  AX 0 [BX] MOV,  AX POP,  AX 2 [BX] MOV,  BX POP,  NXT,
END-CODE
: ON ( a -- ) -1 SWAP ! ;
: OFF ( a -- ) 0 SWAP ! ;

( The far words leave ES holding the segment.                         )
CODE L@ ( seg off -- x )  ES POP,  ES: 0 [BX] BX MOV,  NXT,  END-CODE
CODE L! ( x seg off -- )
   ES POP,  AX POP,  ES: AX 0 [BX] MOV,  BX POP,  NXT,
END-CODE
CODE LC@ ( seg off -- c )
   ES POP,  ES: 0 [BX] BL MOV,  BH BH XOR,  NXT,
END-CODE
CODE LC! ( c seg off -- )
   ES POP,  AX POP,  ES: AL 0 [BX] MOV,  BX POP,  NXT,
END-CODE
CODE CS@ ( -- seg )  BX PUSH,  CS PUSH,  BX POP,  NXT,  END-CODE

CODE P@ ( port -- x )  BX DX MOV,  AX IN,  AX BX MOV,  NXT,  END-CODE
CODE PC@ ( port -- c )
   BX DX MOV,  AL IN,  AH AH XOR,  AX BX MOV,  NXT,
END-CODE
CODE P! ( x port -- )  BX DX MOV,  AX POP,  AX OUT,  BX POP,  NXT,  END-CODE
CODE PC! ( c port -- )  BX DX MOV,  AX POP,  AL OUT,  BX POP,  NXT,  END-CODE
