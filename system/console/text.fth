( Text output and line input. Everything goes out through EMIT and    )
( comes in through KEY, so redirecting EMIT redirects all of it.      )

: COUNT ( a -- a+1 n ) C@+ ;
( n is unsigned.                                                      )
: TYPE ( a n -- ) FOR C@+ EMIT NEXT DROP ;
: TYPE$ ( a -- ) COUNT TYPE ;
: SPACE ( -- ) 32 EMIT ;
: SPACES ( n -- ) 0 MAX FOR SPACE NEXT ;

( Both scan from the last character down and stop at the first one   )
( that ends the run; the loop index is the character's position.      )
: -TRAILING ( a n -- a n' ) FOR DUP I + C@ 32 = NOT IF POP 1+ EXIT THEN NEXT 0 ;
: -TRAILING<> ( a n c -- a n' )
   SWAP FOR OVER I + C@ OVER = IF DROP POP 1+ EXIT THEN NEXT DROP 0 ;

( EXPECT works on the buffer's size n, the next place p and the room  )
( left r. Backspace takes back the last character stored, if any,     )
( leaving a blank in its place, and rubs it out on the screen.        )
HEADLESS : RUB-OUT ( n p r -- n p' r' )
   PUSH OVER I > IF 1- 32 OVER C! POP 1+ 8 EMIT SPACE 8 EMIT EXIT THEN POP ;
HEADLESS : ECHO-STORE ( p r c -- p' r' ) DUP EMIT SWAP PUSH OVER C! 1+ POP 1- ;
( One key of the line; false when the line is complete: full, or      )
( ended by Enter, which echoes a blank and is not stored.             )
HEADLESS : TAKE-KEY ( n p r -- n p' r' f )
   DUP 0= IF 0 EXIT THEN
   KEY DUP 13 = IF DROP SPACE 0 EXIT THEN
   DUP 8 = IF DROP RUB-OUT -1 EXIT THEN
   ECHO-STORE -1 ;
: EXPECT ( a n -- ) DUP ROT ROT BEGIN TAKE-KEY NOT UNTIL NIP - SPAN ! ;
