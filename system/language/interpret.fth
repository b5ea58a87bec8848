( The outer interpreter. There is no state: interpreting is INTERPRET )
( running. The null word at the end of the source returns from it.    )

( Only FORTH is searched here; anything else must be a number.        )
: INTERPRET ( blk in -- ) >IN 2! BEGIN 2 -' IF NUMBER ELSE EXECUTE THEN AGAIN ;
: QUERY ( -- ) TIB @ 255 EXPECT SPAN @ #TIB ! 0 0 >IN 2! ;
( The prompt follows the line: no ok after an error, which comes back )
( here with both stacks reset.                                        )
: (QUIT ( -- ) RP! BEGIN CR QUERY 0 0 INTERPRET ." ok" AGAIN ;
' (QUIT IS QUIT
