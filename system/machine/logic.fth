( Bitwise logic and comparisons. A flag is -1 or 0; the tests below   )
( turn a borrow into the flag rather than branch where they can.      )

CODE AND ( x1 x2 -- x3 )  AX POP,  AX BX AND,  NXT,  END-CODE
CODE OR ( x1 x2 -- x3 )  AX POP,  AX BX OR,  NXT,  END-CODE
CODE XOR ( x1 x2 -- x3 )  AX POP,  AX BX XOR,  NXT,  END-CODE

( Only 0 borrows when 1 is taken from it.                             )
CODE 0= ( x -- f )  1 #, BX SUB,  BX BX SBB,  NXT,  END-CODE
( A logical inversion, not a bitwise one.                             )
: NOT ( x -- f ) 0= ;
( The sign bit shifted out is the flag.                               )
CODE 0< ( n -- f )  1 #, BX SHL,  BX BX SBB,  NXT,  END-CODE
( Sign and overflow together, so that every pair compares right.      )
CODE < ( n1 n2 -- f )
   AX POP,  BX AX CMP,  0 #, BX MOV,  <, IF,  BX DEC,  THEN,  NXT,
END-CODE
CODE > ( n1 n2 -- f )
   AX POP,  BX AX CMP,  0 #, BX MOV,  >, IF,  BX DEC,  THEN,  NXT,
END-CODE
CODE = ( x1 x2 -- f )
   AX POP,  AX BX SUB,  1 #, BX SUB,  BX BX SBB,  NXT,
END-CODE
CODE U< ( u1 u2 -- f )  AX POP,  BX AX SUB,  BX BX SBB,  NXT,  END-CODE

( Both ends taken from lo and compared unsigned: one test serves      )
( signed, unsigned and wrapping ranges alike.                         )
CODE BETWEEN ( n lo hi -- f )
   AX POP,  DX POP,  AX DX SUB,  AX BX SUB,
   DX BX SUB,  CMC,  BX BX SBB,  NXT,
END-CODE
: WITHIN ( n lo hi -- f ) 1- BETWEEN ;
