%
(Quarvel - Projekt - 16.12.2026)
(T2 Gravierstichel D3.175 mm - Gravierstichel 30 Grad)
(Nullpunkt: X0 Y0 vorne links, Z0 = Werkstueck-Unterseite)
(Material 18 mm)
(Fraeszeit ca. 1 min)
N10 G90
N20 G71
N30 G17
N40 G0 Z23
(Gravur 1)
N50 M3 S20000
N60 G0 X10 Y10 Z23
N70 G0 Z19
N80 G1 Z17.5 F200
N90 G1 X50 F600
N100 G1 Z17 F200
N110 G1 X10 F600
N120 G0 Z23
N130 M5
N140 M30
%
