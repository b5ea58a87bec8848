( The instruction words. Each lays one 8086 instruction from the      )
( operands before it and ends with ASM-RESET, except the segment      )
( prefixes and LJMP,. A form the 8086 does not have is refused before )
( any byte is laid, and the operands are forgotten.                   )

( The operands, each one cell, lie right below the k cells that the   )
( instruction word holds of its own: nothing else may stand among or  )
( above them, and none may have been taken off.                       )
: ?ITEMS ( k -- )
   #OPERANDS @ 0= IF DROP EXIT THEN
   DEPTH 1- SWAP -  OPERANDS-AT @ -  #OPERANDS @ -
   DUP 0 > REFUSE ABORT" a number among the operands"
   0< REFUSE ABORT" operands taken off the stack" ;
( Exactly n operands.                                                 )
: ?TAKES ( n -- )
   DUP #OPERANDS @ = IF DROP EXIT THEN
   DUP 0= REFUSE ABORT" takes no operands"
   1 = REFUSE ABORT" takes one operand"
   -1 REFUSE ABORT" takes two operands" ;
( An immediate is the source, the first operand.                      )
: ?IMM-FIRST ( -- ) IMM-LATE @ REFUSE ABORT" the immediate comes first" ;
( n operands below the k cells of the instruction word.               )
: ?SHAPE ( n k -- ) 1+ ?ITEMS ?TAKES ?IMM-FIRST ;
: ?NO-IMM ( -- ) IMM? 0= NOT REFUSE ABORT" no immediate form" ;
: ?WORD-REG ( -- ) #BYTE-REG @ 0= NOT REFUSE ABORT" needs a word register" ;
: ?OPERANDS ( -- )
   #MEMORY @ 1 > REFUSE ABORT" two memory operands"
   #SEGMENT @ 1 > REFUSE ABORT" two segment registers"
   #BYTE-REG @ 0= NOT  W-BIT FLAGS? 0= NOT AND REFUSE ABORT" operand sizes differ" ;
: ?NO-SEGMENT ( -- ) SEG? 0= NOT REFUSE ABORT" no segment register form" ;
( The checks of every form that has no segment register.              )
: ?GENERAL ( -- ) ?OPERANDS ?NO-SEGMENT ;

( The r/m field of a one-operand form: a lone register as a register  )
( number, a memory operand as it is.                                  )
: ONE-RM ( field -- r/m ) ONE-REG? MEM? 0= AND IF >R# THEN ;
( Two operands: with two registers the first given, the source, is    )
( the r/m field; a register and a memory operand go as they are.      )
: TWO-RM ( second top -- x ) REG-REG? IF SWAP >R# THEN OR ;

: 1-BYTE-OP ( c -- ) CREATE ,  DOES> @ 0 1 ?SHAPE C, ASM-RESET ;
HEX
98 1-BYTE-OP CBW, ( -- )
F8 1-BYTE-OP CLC, ( -- )
FC 1-BYTE-OP CLD, ( -- )
FA 1-BYTE-OP CLI, ( -- )
F5 1-BYTE-OP CMC, ( -- )
99 1-BYTE-OP CWD, ( -- )
CF 1-BYTE-OP IRET, ( -- )
90 1-BYTE-OP NOP, ( -- )
C3 1-BYTE-OP RET, ( -- )
CB 1-BYTE-OP LRET, ( -- )
F9 1-BYTE-OP STC, ( -- )
FD 1-BYTE-OP STD, ( -- )
FB 1-BYTE-OP STI, ( -- )
D7 1-BYTE-OP XLAT, ( -- )
F3 1-BYTE-OP REP, ( -- )
F3 1-BYTE-OP REPZ, ( -- )
F2 1-BYTE-OP REPNZ, ( -- )
9C 1-BYTE-OP PUSHF, ( -- )
9D 1-BYTE-OP POPF, ( -- )
DECIMAL

( A prefix may stand among the operands of its instruction.           )
: SEGMENT-PREFIX ( c -- ) CREATE ,  DOES> @ C, ;
HEX
26 SEGMENT-PREFIX ES: ( -- )
2E SEGMENT-PREFIX CS: ( -- )
36 SEGMENT-PREFIX SS: ( -- )
3E SEGMENT-PREFIX DS: ( -- )
DECIMAL

( imm acc: base+4, the immediate; imm r/m: 80, ModRM with the base as )
( extension, the immediate; r/m r/m: base, ModRM.                     )
: ALU-OP ( base -- )
   CREATE ,
   DOES> @ 2 1 ?SHAPE ?GENERAL
      IMM? IF
         ACC? IF NIP 4 + +W C, IMM,
         ELSE SWAP ONE-RM OR  128 +W C, MODRM, IMM, THEN
      ELSE PUSH TWO-RM POP +WD C, MODRM, THEN
      ASM-RESET ;
HEX
00 ALU-OP ADD, ( ... -- )
08 ALU-OP OR, ( ... -- )
10 ALU-OP ADC, ( ... -- )
18 ALU-OP SBB, ( ... -- )
20 ALU-OP AND, ( ... -- )
28 ALU-OP SUB, ( ... -- )
30 ALU-OP XOR, ( ... -- )
38 ALU-OP CMP, ( ... -- )
DECIMAL

( MOV, into CS would jump nowhere: the 8086 loads it without IP.      )
( Given second, the segment register's field is on top.               )
: ?MOV-SEGMENT ( x -- x )
   SEG? IF
      IMM? REFUSE ABORT" no segment register form"
      D-BIT FLAGS? IF DUP 8 = REFUSE ABORT" CS cannot be a destination" THEN
   THEN ;
( A segment register and a general one: the segment register goes in  )
( the reg field, the general one in r/m; D picks 8E over 8C.          )
: SEGMENT-MOV ( second top -- )
   D-BIT FLAGS? 0= IF SWAP THEN  SWAP >R# OR  140 D-BIT FLAGS? OR C, MODRM, ;
: MOV, ( ... -- )
   2 0 ?SHAPE ?OPERANDS ?MOV-SEGMENT
   IMM? IF
      ONE-REG? IF >R# W-BIT FLAGS? 8 * + 176 + C, IMM,
      ELSE 198 +W C, MODRM, IMM, THEN
   ELSE A-BIT O-BIT OR DUP FLAGS? = IF
      2DROP  160 W-BIT FLAGS? +  D-BIT FLAGS? 0= IF 2 + THEN C,  DISP @ ,
   ELSE REG-REG? IF
      SEG? IF SEGMENT-MOV ELSE SWAP >R# OR 136 +WD C, MODRM, THEN
   ELSE SEG? IF OR 140 D-BIT FLAGS? OR C, MODRM,
   ELSE OR 136 +WD C, MODRM, THEN THEN THEN THEN
   ASM-RESET ;

( The register only gives the size.                                   )
: ?SIZE-REG ( -- ) ?NO-IMM  MEM? 0= NOT REFUSE ABORT" needs a register" ;
: STRING-OP ( c -- )
   CREATE ,  DOES> @ 1 1 ?SHAPE ?SIZE-REG ?GENERAL NIP +W C, ASM-RESET ;
HEX
A6 STRING-OP CMPS, ( field -- )
AC STRING-OP LODS, ( field -- )
A4 STRING-OP MOVS, ( field -- )
AE STRING-OP SCAS, ( field -- )
AA STRING-OP STOS, ( field -- )
DECIMAL

( F6, ModRM with the extension.                                       )
: GROUP3-OP ( ext -- )
   CREATE ,
   DOES> @ 1 1 ?SHAPE ?NO-IMM ?GENERAL  SWAP ONE-RM OR  246 +W C, MODRM, ASM-RESET ;
HEX
10 GROUP3-OP COM, ( r/m -- )
18 GROUP3-OP NEG, ( r/m -- )
20 GROUP3-OP MUL, ( r/m -- )
28 GROUP3-OP IMUL, ( r/m -- )
30 GROUP3-OP DIV, ( r/m -- )
38 GROUP3-OP IDIV, ( r/m -- )
DECIMAL

( A memory operand and a word register, in either order.              )
: ?LOAD-ADDRESS ( -- )
   MEM? 0= ONE-REG? 0= OR #BYTE-REG @ 0= NOT OR
   REFUSE ABORT" needs a memory operand and a word register" ;
: LOAD-ADDRESS-OP ( c -- )
   CREATE ,
   DOES> @ 2 1 ?SHAPE ?NO-IMM ?GENERAL ?LOAD-ADDRESS  PUSH OR POP C, MODRM, ASM-RESET ;
HEX
8D LOAD-ADDRESS-OP LEA, ( r/m field -- )
C5 LOAD-ADDRESS-OP LDS, ( r/m field -- )
C4 LOAD-ADDRESS-OP LES, ( r/m field -- )
DECIMAL

( By CL, or by an immediate count that the 8086 only has as 1: one    )
( operand, or the count and the operand; CL is never written.         )
: ?SHIFT ( x -- x )
   1 ?ITEMS ?IMM-FIRST
   IMM? IF 2 ELSE #OPERANDS @ 2 = REFUSE ABORT" count is CL or 1"  1 THEN ?TAKES ;
: ?COUNT ( n field -- n field ) IMM? IF OVER 1 = NOT REFUSE ABORT" shift count must be 1" THEN ;
: SHIFT-OP ( ext -- )
   CREATE ,
   DOES> @ ?SHIFT ?GENERAL PUSH ?COUNT POP  SWAP ONE-RM OR
      IMM? IF 208 ELSE 210 THEN +W C, MODRM,  IMM? IF DROP THEN  ASM-RESET ;
HEX
00 SHIFT-OP ROL, ( r/m -- )
08 SHIFT-OP ROR, ( r/m -- )
10 SHIFT-OP RCL, ( r/m -- )
18 SHIFT-OP RCR, ( r/m -- )
20 SHIFT-OP SHL, ( r/m -- )
28 SHIFT-OP SHR, ( r/m -- )
38 SHIFT-OP SAR, ( r/m -- )
DECIMAL

( A word register has a one-byte form.                                )
: INC-DEC-OP ( ext -- )
   CREATE ,
   DOES> @ 1 1 ?SHAPE ?NO-IMM ?GENERAL
      ONE-REG? W-BIT FLAGS? 0= NOT AND IF SWAP >R# + 64 + C,
      ELSE SWAP ONE-RM OR 254 +W C, MODRM, THEN  ASM-RESET ;
0 INC-DEC-OP INC, ( r/m -- )
8 INC-DEC-OP DEC, ( r/m -- )

( The cell: the opcode of the memory form, then its extension; the    )
( extension tells a push from a pop. The stack holds words only; a    )
( pop into CS would jump nowhere, as a move into it would.            )
: ?POP-CS ( field pfa -- field pfa )
   DUP C@ 0= IF OVER 8 = REFUSE ABORT" CS cannot be a destination" THEN ;
: PUSH-POP-OP ( x -- )
   CREATE ,
   DOES> 1 1 ?SHAPE ?NO-IMM ?OPERANDS ?WORD-REG
      SEG? IF ?POP-CS C@ IF 6 ELSE 7 THEN + C, ASM-RESET EXIT THEN
      ONE-REG? IF C@ IF 80 ELSE 88 THEN SWAP >R# + C, ASM-RESET EXIT THEN
      DUP 1+ C@ C,  C@ OR MODRM,  ASM-RESET ;
HEX
FF30 PUSH-POP-OP PUSH, ( x -- )
8F00 PUSH-POP-OP POP, ( x -- )
DECIMAL

( The accumulator gives the size; the port is an immediate byte or DX. )
: ?IN-OUT ( [port] field x -- [port] field x )
   1 ?ITEMS ?IMM-FIRST  ACC? 0= REFUSE ABORT" needs the accumulator"
   IMM? IF 2 ELSE 1 THEN #OPERANDS @ = NOT REFUSE ABORT" port is #, or DX"
   IMM? IF PUSH OVER POP SWAP 256 U< NOT REFUSE ABORT" port must be below 256" THEN ;
: IN-OUT-OP ( c -- )
   CREATE ,
   DOES> @ ?IN-OUT ?GENERAL
      NIP IMM? IF +W C, C, ELSE 8 + +W C, THEN  ASM-RESET ;
HEX
E4 IN-OUT-OP IN, ( [port] acc -- )
E6 IN-OUT-OP OUT, ( [port] acc -- )
DECIMAL

( AX and another word register: 90 + the other's number.              )
: XCHG, ( r/m r/m -- )
   2 0 ?SHAPE ?NO-IMM ?GENERAL
   529 FLAGS? 529 = IF OR >R# 144 + C,
   ELSE REG-REG? IF >R# OR ELSE OR THEN  134 +W C, MODRM, THEN  ASM-RESET ;

: TEST, ( ... -- )
   2 0 ?SHAPE ?GENERAL
   IMM? IF
      ACC? IF DROP 168 +W C, IMM,
      ELSE ONE-RM 246 +W C, MODRM, IMM, THEN
   ELSE TWO-RM 132 +W C, MODRM, THEN  ASM-RESET ;

( The interrupt's number is a plain number, never an operand.         )
: ?PLAIN ( -- )
   #OPERANDS @ 0= NOT REFUSE ABORT" takes a number without #,"
   DEPTH 0= REFUSE ABORT" needs a number" ;
: INT, ( n -- ) ?PLAIN 205 C, C, ASM-RESET ;

( A call or jump to an address is relative to the byte after it.      )
: REL, ( a size -- ) HERE + - , ;
( A call to an address takes #, : a plain number is JMP,'s alone.      )
: CALL, ( ... -- )
   #OPERANDS @ 0= REFUSE ABORT" a target address needs #,"  1 0 ?SHAPE
   IMM? IF 232 C, 2 REL,
   ELSE ?GENERAL ?WORD-REG ONE-RM 16 OR 255 C, MODRM, THEN  ASM-RESET ;
( To an address: the short form when it reaches, else the near one.   )
: ?TARGET ( -- ) DEPTH 0= REFUSE ABORT" needs a target" ;
: JMP, ( ... -- )
   #OPERANDS @ IF 1 0 ?SHAPE ?GENERAL ?WORD-REG ELSE ?TARGET THEN
   ONE-REGISTER M-BIT OR FLAGS? IF ONE-RM 32 OR 255 C, MODRM,
   ELSE DUP HERE 2 + - DUP SHORT? IF 235 C, C, DROP
   ELSE DROP 233 C, 2 REL, THEN THEN  ASM-RESET ;
( Always the near form; the operand state is left alone.              )
: LJMP, ( a -- ) ?TARGET 233 C, 2 REL, ;
