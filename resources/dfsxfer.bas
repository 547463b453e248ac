10 REM DFSXFER: serves Sectorium's disc transfers at 19200 baud, RTS/CTS
20 MODE 7:DIM trk% 2560,code% 800,B% 15
30 crl=&70:crh=&71:sp=&72:dp=&74:cn=&76:mx=&78:cv=&79:rn=&7A:bad=&7B:oc=&7C:ssp=&7E:st=&7F:ln=&80:pg=&82:rl=&83
40 ack$="-----BBC-----PC-----":err$="-----BBCerror1-----PC-----"
50 FOR pass%=0 TO 2 STEP 2:P%=code%
60 [OPT pass%
70 \ CRC-16, polynomial &00AF, high bit first
80 .upd EOR crh:STA crh:LDX #8
90 .u1 ASL crl:ROL crh:BCC u2:LDA crl:EOR #&AF:STA crl
100 .u2 DEX:BNE u1:RTS
110 \ Track to packet body, runs of 4-255 as 27,0,n,c and a lone 27 as 27,1, each byte to put
120 .comp LDA #trk% MOD 256:STA sp:LDA #trk% DIV 256:STA sp+1
130 LDA #0:STA cn:LDA #10:STA cn+1
140 .c1 LDX #255:LDA cn+1:BNE c2:LDX cn:BEQ c6
150 .c2 STX mx:LDY #0:LDA (sp),Y:STA cv:LDY #1
160 .c3 CPY mx:BEQ c4:LDA (sp),Y:CMP cv:BNE c4:INY:BNE c3
170 .c4 STY rn:TYA:CLC:ADC sp:STA sp:BCC c5:INC sp+1
180 .c5 LDA cn:SEC:SBC rn:STA cn:BCS c7:DEC cn+1
190 .c7 LDA rn:CMP #4:BCC c8:LDA #27:JSR put:LDA #0:JSR put:LDA rn:JSR put:LDA cv:JSR put:JMP c1
200 .c8 LDA cv:JSR put:CMP #27:BNE c9:LDA #1:JSR put
210 .c9 DEC rn:BNE c8:JMP c1
220 .c6 RTS
230 .put PHA:JSR upd
240 .pw LDA &FE08:AND #2:BEQ pw:PLA:STA &FE09:RTS
250 \ Packet out straight into the 6850 once the OS has sent what it holds, coded as it goes
260 .send LDA #&98:LDX #2:JSR &FFF4:BCC send:LDA #0:STA crl:STA crh
270 LDA ln:JSR put:LDA ln+1:JSR put:JMP comp
280 \ Body length first, by the same runs as comp
285 .lenp LDA #trk% MOD 256:STA sp:LDA #trk% DIV 256:STA sp+1:LDA #10:STA pg:LDA #0:STA ln:STA ln+1:STA rl:TAY:LDA trk%:STA cv
290 .l1 LDA (sp),Y:CMP cv:BNE l3:INC rl:LDA rl:CMP #255:BNE l2:JSR fl
300 .l2 INY:BNE l1:INC sp+1:DEC pg:BNE l1:JMP fl
302 .l3 PHA:JSR fl:PLA:STA cv:LDA #1:STA rl:JMP l2
304 .fl LDA rl:BEQ f9:CMP #4:BCC f1:LDA #4:BNE f2
306 .f1 LDX cv:CPX #27:BNE f2:ASL A
308 .f2 CLC:ADC ln:STA ln:BCC f3:INC ln+1
309 .f3 LDA #0:STA rl
310 .f9 RTS
311 \ Packet in, st=2 cancelled, st=3 silent 10 s, bad<>0 or oc<>2560 fails
320 .recv TSX:STX ssp:LDA #0:STA crl:STA crh:STA bad:STA oc:STA oc+1:STA st
330 LDA #trk% MOD 256:STA dp:LDA #trk% DIV 256:STA dp+1
340 JSR gb:STA cn:JSR gb:STA cn+1:CMP #21:BCC r1:LDA #1:STA bad:RTS
350 .r1 LDA cn:ORA cn+1:BEQ r9:JSR gn:CMP #27:BNE r5:JSR gn:CMP #1:BEQ r4:CMP #2:BEQ r8:CMP #0:BNE r7
360 JSR gn:STA rn:JSR gn:STA cv
370 .r2 LDA rn:BEQ r1:LDA cv:JSR pt:DEC rn:JMP r2
380 .r4 LDA #27
390 .r5 JSR pt:JMP r1
400 .r7 LDA #1:STA bad:JMP r1
410 .r8 LDA #2:STA st
420 .r9 RTS
430 .gn JSR gb:PHA:LDA cn:ORA cn+1:BEQ g1:LDA cn:BNE g0:DEC cn+1
440 .g0 DEC cn
450 .g1 PLA:RTS
460 .gb LDA #&81:LDX #&E8:LDY #3:JSR &FFF4:BCS gx:CPY #0:BNE gx:TXA:PHA:JSR upd:PLA:RTS
470 .gx LDX ssp:TXS:LDA #3:STA st:RTS
480 .pt LDY oc+1:CPY #10:BCS p8:LDY #0:STA (dp),Y:INC dp:BNE p7:INC dp+1
490 .p7 INC oc:BNE p9:INC oc+1
500 .p9 RTS
510 .p8 LDY #1:STY bad:RTS
520 ]:NEXT
530 dr%=0:ec%=0:pv%=0:pd%=0:pt%=0:ld%=-1:lt%=0:tk%=80
540 PRINT "DFSXFER  19200 baud, RTS/CTS"'"Q from the PC ends it"
550 PROCfx(7,8):PROCfx(8,8):PROCfx(181,1):PROCfx(229,1):PROCfx(2,1):PROCfx(21,1)
560 ON ERROR GOTO 900
570 PROCs("Waiting")
580 c%=GET
590 IF c%=42 PROCstar:GOTO 570
600 IF c%=71 PROCget:GOTO 580
610 IF c%=103 PROCput:GOTO 580
620 IF c%=78 PROCsize:GOTO 570
630 IF c%=81 PROCs("Finished"):PROCfx(3,0):PROCfx(2,0):PROCfx(229,0):END
640 GOTO 580
900 IF ec%=0 PROCfx(3,0):REPORT:PRINT:GOTO 560
910 ec%=0:p%=(!&FD AND &FFFF)+1:e$=""
920 REPEAT c%=?p%:p%=p%+1:IF c% e$=e$+CHR$c%
930 UNTIL c%=0 OR LEN e$>200
940 PRINT err$:w$="":REPEAT c%=INKEY(1000):IF c%>=0 w$=RIGHT$(w$+CHR$c%,26)
950 UNTIL c%<0 OR w$=err$
960 IF c%>=0 PRINT e$;
970 PROCfx(3,0):PROCs("Error: "+LEFT$(e$,32)):GOTO 560
1000 DEF PROCfx(A%,X%):Y%=0:CALL &FFF4:ENDPROC
1010 DEF PROCs(t$):PROCfx(3,0):PRINT TAB(0,3);LEFT$(t$+STRING$(39," "),39);:PROCfx(3,7):ENDPROC
1020 DEF FNn:LOCAL c%,v%:REPEAT c%=GET:IF c%>47 AND c%<58 AND v%<1000 v%=v%*10+c%-48
1030 UNTIL c%=13:=v%
1040 DEF FNrw(c%,d%,t%):LOCAL i%,r%:REPEAT ?B%=d%:B%!1=trk%:B%?5=3:B%?6=c%:B%?7=t%:B%?8=0:B%?9=&2A:B%?10=255
1050 A%=&7F:X%=B%:Y%=B% DIV 256:CALL &FFF1:r%=B%?10:i%=i%+1:UNTIL r%=0 OR i%=3:=r%
1060 DEF PROCstar:LOCAL c$:pv%=0:ld%=-1:REPEAT c%=GET:IF c%<>13 AND LEN c$<250 c$=c$+CHR$c%
1070 UNTIL c%=13:PROCs("*"+c$):ec%=1:OSCLI c$:ec%=0:IF LEFT$(c$,5)="DRIVE" dr%=VAL MID$(c$,6)
1080 PRINT ack$:ENDPROC
1090 DEF PROCsize:pv%=0:REPEAT UNTIL GET=13:PROCs("Size of drive "+STR$dr%):IF FNrw(&53,dr%,0) PRINT "0":ENDPROC
1100 s%=(trk%?&106 AND 3)*256+trk%?&107:tk%=80:IF s%>400 PRINT "204800" ELSE IF s% PRINT "102400":tk%=40 ELSE PRINT "0"
1110 ENDPROC
1120 DEF PROCget:LOCAL d%,t%,r%:d%=FNn:t%=FNn:IF d%>3 OR t%>79 ENDPROC
1130 IF pv%=0 OR pd%<>d% OR pt%<>t% r%=FNrw(&53,d%,t%)
1135 pv%=0:IF r% ENDPROC
1140 CALL lenp:CALL send:PRINT STR$(?crl+256*?crh):PROCs("Sent drive "+STR$d%+" track "+STR$t%)
1141 REM Read ahead the track likely asked for next, while the PC waits out the reply
1142 IF ld%=d% OR ld%<0 pd%=d%:pt%=t%+1 ELSE IF lt%=t% pd%=ld%:pt%=t%+1 ELSE pd%=ld%:pt%=t%
1143 ld%=d%:lt%=t%:IF pt%<tk% pv%=(FNrw(&53,pd%,pt%)=0)
1145 ENDPROC
1150 DEF PROCput:LOCAL d%,t%,r%,c%:pv%=0:ld%=-1:d%=FNn:t%=FNn:IF d%>3 OR t%>79 ENDPROC
1160 PROCs("Writing drive "+STR$d%+" track "+STR$t%):PRINT ack$:CALL recv:IF ?st=3 REPEAT UNTIL INKEY(100)<0
1165 IF ?st ENDPROC
1170 r%=1:IF ?bad=0 AND ?oc+256*oc?1=2560 r%=FNrw(&4B,d%,t%) ELSE REPEAT UNTIL INKEY(50)<0
1180 c%=?crl+256*?crh:IF r% c%=c% EOR &FFFF
1190 PRINT STR$c%:ENDPROC
