( Names for the system variables: each is a constant whose value is   )
( the address of its cell, so BASE @ reads the base.                  )

HEX
120 CONSTANT PREV ( -- a )
122 CONSTANT OLDEST ( -- a )
12C CONSTANT TIB ( -- a )
12E CONSTANT H/LESS ( -- a )
130 CONSTANT HEADERS ( -- a )
132 CONSTANT SPAN ( -- a )
134 CONSTANT >IN ( -- a )
136 CONSTANT BLK ( -- a )
138 CONSTANT dA ( -- a )
13A CONSTANT SCR ( -- a )
13C CONSTANT ATTR ( -- a )
13E CONSTANT >FIN ( -- a )
140 CONSTANT FBLK ( -- a )
142 CONSTANT #TIB ( -- a )
144 CONSTANT #FIB ( -- a )
146 CONSTANT FIB ( -- a )
148 CONSTANT FIBH ( -- a )
14A CONSTANT EBUF ( -- a )
14C CONSTANT BASE ( -- a )
14E CONSTANT H ( -- a )
158 CONSTANT CONTEXT ( -- a )

( The buffer table as a cell array; nothing bounds the index.         )
CODE BUFFERS ( n -- a )  ' DOARRAY LJMP,  END-CODE  124 ,

3 CONSTANT NB ( -- 3 ) ( the highest buffer number )
DECIMAL
