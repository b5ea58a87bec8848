( The assembler's operands. Operands come first, source before        )
( destination: AX BX MOV, moves AX into BX. Each operand word pushes  )
( its field value and records in FLAGS what kind of operand it was;   )
( the instruction word that follows reads FLAGS, picks its form, lays )
( the bytes at HERE and resets the state for the next instruction.    )

( FLAGS, low byte, one bit a letter; the high byte counts the general )
( registers, 100h each:                                               )
(                                                                     )
(   01 W  word-sized: a word or segment register, W-PTR               )
(   02 D  the reg field is the destination                            )
(   04 S  an operand without W, or a short immediate                  )
(   08 G  a segment register                                          )
(   10 A  AX or AL                                                    )
(   20 I  an immediate lies on the stack                              )
(   40 M  a memory operand                                            )
(   80 O  the memory operand is a direct address                      )
VARIABLE FLAGS ( -- a )
( The displacement of the memory operand, or its direct address.      )
VARIABLE DISP ( -- a )
( What FLAGS cannot count, for refusing forms the 8086 does not have: )
( memory operands, segment registers and byte registers given.        )
VARIABLE #MEMORY ( -- a )
VARIABLE #SEGMENT ( -- a )
VARIABLE #BYTE-REG ( -- a )
( The operands given, each one cell on the stack; the depth of the    )
( stack where the first of them began; set when an immediate came     )
( after another operand, where no form has one.                       )
VARIABLE #OPERANDS ( -- a )
VARIABLE OPERANDS-AT ( -- a )
VARIABLE IMM-LATE ( -- a )

HEX
01 CONSTANT W-BIT ( -- x )
02 CONSTANT D-BIT ( -- x )
04 CONSTANT S-BIT ( -- x )
08 CONSTANT G-BIT ( -- x )
10 CONSTANT A-BIT ( -- x )
20 CONSTANT I-BIT ( -- x )
40 CONSTANT M-BIT ( -- x )
80 CONSTANT O-BIT ( -- x )
100 CONSTANT ONE-REGISTER ( -- x )
DECIMAL

: ASM-RESET ( -- )
   D-BIT FLAGS !  0 DISP !  #MEMORY OFF  #SEGMENT OFF  #BYTE-REG OFF
   #OPERANDS OFF  IMM-LATE OFF ;
( REFUSE passes the flag on to ABORT" and resets the state when true. )
: REFUSE ( f -- f ) DUP IF ASM-RESET THEN ;
( Counts one more operand, which began at the given depth.            )
: +OPERAND ( depth -- )
   #OPERANDS @ IF DROP ELSE OPERANDS-AT ! THEN  1 #OPERANDS +! ;
: SET-FLAGS ( mask -- ) FLAGS @ OR FLAGS ! ;
: CLEAR-FLAGS ( mask -- ) -1 XOR FLAGS @ AND FLAGS ! ;
: FLIP-FLAGS ( mask -- ) FLAGS @ XOR FLAGS ! ;
: FLAGS? ( mask -- x ) FLAGS @ AND ;
( Each test below gives 0 or a nonzero value, not always -1.          )
: ACC? ( -- x ) A-BIT FLAGS? ;
: IMM? ( -- x ) I-BIT FLAGS? ;
: MEM? ( -- x ) M-BIT FLAGS? ;
: SEG? ( -- x ) G-BIT FLAGS? ;
: ONE-REG? ( -- x ) ONE-REGISTER FLAGS? ;
( Two general registers, or one and a segment register.               )
: REG-REG? ( -- f ) 776 FLAGS?  DUP 512 =  SWAP 264 = OR ;
: SHORT? ( n -- f ) -128 127 BETWEEN ;
: 2^ ( n -- 2^n ) DUP 16 U< IF 1 SWAP FOR 2* NEXT ELSE DROP 0 THEN ;

( A register's field value stands in the reg field; as r/m it is the  )
( register number.                                                    )
: >R# ( field -- n ) 2/ 2/ 2/ ;
: +W ( op -- op' ) W-BIT FLAGS? OR ;
: +WD ( op -- op' ) W-BIT D-BIT OR FLAGS? OR ;

( An operand's cell: field value, then its flag byte. A flag byte     )
( without W also sets S.                                              )
: OPERAND-FLAGS ( pfa -- field )
   DUP 1+ C@  DUP W-BIT AND 0= IF S-BIT OR THEN  SET-FLAGS  C@ ;

( A general register counts once and inverts D: the second of two     )
( registers is the destination.                                       )
: REGISTER ( x -- )
   CREATE ,
   DOES> DEPTH 1- +OPERAND  DUP 1+ C@ W-BIT AND 0= IF 1 #BYTE-REG +! THEN
      OPERAND-FLAGS  ONE-REGISTER FLAGS +!  D-BIT FLIP-FLAGS ;
HEX
1100 REGISTER AX ( -- field )
0108 REGISTER CX ( -- field )
0110 REGISTER DX ( -- field )
0118 REGISTER BX ( -- field )
0120 REGISTER SP ( -- field )
0128 REGISTER BP ( -- field )
0130 REGISTER SI ( -- field )
0138 REGISTER DI ( -- field )
1000 REGISTER AL ( -- field )
0008 REGISTER CL ( -- field )
0010 REGISTER DL ( -- field )
0018 REGISTER BL ( -- field )
0020 REGISTER AH ( -- field )
0028 REGISTER CH ( -- field )
0030 REGISTER DH ( -- field )
0038 REGISTER BH ( -- field )
DECIMAL

( A segment register always makes D: given second, it is loaded.      )
: SEGMENT-REGISTER ( x -- )
   CREATE ,  DOES> DEPTH 1- +OPERAND  OPERAND-FLAGS  D-BIT SET-FLAGS  1 #SEGMENT +! ;
HEX
0900 SEGMENT-REGISTER ES ( -- field )
0908 SEGMENT-REGISTER CS ( -- field )
0910 SEGMENT-REGISTER SS ( -- field )
0918 SEGMENT-REGISTER DS ( -- field )
DECIMAL

( Every memory operand takes a displacement, 0 when none is wanted:   )
( 0 [BX]  2 [BP]  -2 [BP+SI]. A memory operand is never the reg field, )
( so it clears D.                                                     )
: ADDRESS-MODE ( x -- )
   CREATE ,
   DOES> DEPTH 2 < REFUSE ABORT" needs a displacement"
      DEPTH 2 - +OPERAND  SWAP DISP !  D-BIT CLEAR-FLAGS  1 #MEMORY +!  OPERAND-FLAGS ;
HEX
4000 ADDRESS-MODE [BX+SI] ( d -- r/m )
4001 ADDRESS-MODE [BX+DI] ( d -- r/m )
4002 ADDRESS-MODE [BP+SI] ( d -- r/m )
4003 ADDRESS-MODE [BP+DI] ( d -- r/m )
4004 ADDRESS-MODE [SI] ( d -- r/m )
4005 ADDRESS-MODE [DI] ( d -- r/m )
4006 ADDRESS-MODE [BP] ( d -- r/m )
4007 ADDRESS-MODE [BX] ( d -- r/m )
( A direct address: mod 0 with r/m 6.                                 )
C006 ADDRESS-MODE ) ( a -- 6 )
DECIMAL

( The value stays on the stack below the operands that follow. Only   )
( the first operand can be an immediate: it is the source.            )
: #, ( n -- n )
   DEPTH 0= REFUSE ABORT" needs a number"
   #OPERANDS @ IF IMM-LATE ON THEN  DEPTH 1- +OPERAND
   I-BIT SET-FLAGS  DUP SHORT? IF S-BIT SET-FLAGS THEN ;
( Without it a memory operand and no register is a byte operation.    )
: W-PTR ( -- ) W-BIT SET-FLAGS ;

( The ModRM byte and its displacement. [BP] has no form without a     )
( displacement, and a segment register always takes one.              )
: DISPLACED? ( x -- x f ) DISP @ 0= NOT  OVER 7 AND 6 = OR  SEG? 0= NOT OR ;
: MODRM, ( x -- )
   MEM? 0= IF 192 + C, EXIT THEN
   O-BIT FLAGS? IF C, DISP @ , EXIT THEN
   DISPLACED? IF
      DISP @ SHORT? IF 64 + C, DISP @ C, ELSE 128 + C, DISP @ , THEN
   ELSE C, THEN ;
( One byte with a byte operand, else a cell.                          )
: IMM, ( n -- ) S-BIT FLAGS? W-BIT FLAGS? 0= AND IF C, ELSE , THEN ;
