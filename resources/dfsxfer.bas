10 REM DFSXFER: serves Sectorium's disc transfers at 19200 baud, RTS/CTS
12 Z%=0
15 REM Buffers and code under the screen: a *LOAD to &5000 leaves the program whole (where PAGE is
17 REM high, as with ADFS fitted, the variables go above &5A00 instead of following the program).
18 REM While the code is made, the variables live in the track buffers
20 IF Z% THEN LOMEM=TOP:IF TOP>&4A00 THEN LOMEM=&5A00
22 IF Z%=0 THEN LOMEM=&6800
25 MODE 7:code%=&6000:HIMEM=code%-&1C00*(Z%=0):trk%=&6800:vb%=trk%+2560:DIM B% 15,sc%(9),st%(9):PROCfind
26 ack$="-----BBC-----PC-----":err$="-----BBCerror1-----PC-----"
27 REM Code at &6000-&673F, the interrupt intake's state at &6740, the CRC tables at &6780, the
28 REM interrupt sender's state from &67C0; zero page &72-&8D. Once the code is made, only the
29 REM names BASIC itself uses are set again, which keeps the heap small
30 ln=&80:dat=&67C0:pcl=dat+12:pch=dat+13:pdn=dat+15:vq=&6740:im=vq:ibad=vq+1:ist=vq+2:ioc=vq+3:ict=vq+5
31 IF Z% GOTO 45
32 sp=&72:dp=&74:mx=&78:cv=&79:pg=&82:bp=&84:ix=&86:wc=&87:iop=&8C
33 pq=dat:pqi=dat+8:pqn=dat+9:pcn=dat+10:pst=dat+14:pol=dat+16:pacr=dat+18:pmx=dat+19
34 pcv=dat+20:prn=dat+21:dvl=dat+22:dvh=dat+23:dg=dat+24:pz=dat+25:tmp=dat+26:tpl=dat+27:tph=dat+32:tll=&6780:tlh=tll+16:thl=tll+32:thh=tll+48:ip=&8A
36 icn=vq+6:irn=vq+8:icv=vq+9:ibu=vq+10:iin=vq+11:pm=vq+12:f1=vq+13:f2=vq+14:fmd=vq+15:iof=vq+16:fst=vq+20
42 REM Once made, the code is reached by its jump table and the labels are cleared from the heap
45 IF Z% go=code%:irc=code%+3:lenp=code%+6:vcmp=code%+9:rdc=code%+12:rds=code%+15:wdst=code%+18:halt=code%+21:fsum=code%+24:wtr=code%+27:GOTO 548
46 REM A copy cut before: its code is used again if it is still whole (after BREAK, OLD and RUN)
47 IF ?FNend=&FF THEN IF FNsum(code%,!&67F0 AND &FFFF)=!&67F2 THEN Z%=1:GOTO 20
48 IF ?FNend=&FF PRINT "This copy has run before and its code is gone: send it to the BBC again":END
49 GOTO 5000
548 sl%=79:dr%=0:ec%=0:pv%=0:qv%=0:qb%=trk%:pl%=-1:pb%=trk%:cb%=trk%:ob%=vb%:pd%=0:pt%=0:pr%=0:ld%=-1:lt%=0:tk%=80:vf%=1
549 PRINT "DFSXFER  19200 baud, RTS/CTS"'"Q from the PC ends it"'mc$;", ";fc$
550 PROCfx(7,8):PROCfx(8,8):PROCfx(181,1):PROCfx(229,1):PROCfx(2,1):PROCfx(21,1)
560 ON ERROR GOTO 900
570 PROCs("Waiting")
580 c%=GET
585 IF c%<>104 AND c%<>106 qv%=0
590 IF c%=42 PROCstar:GOTO 570
600 IF c%=71 PROCget:GOTO 580
610 IF c%=103 PROCput:GOTO 580
612 IF c%=104 PROCputq:GOTO 580
614 IF c%=106 PROCflush:GOTO 580
620 IF c%=78 PROCsize:GOTO 570
625 IF c%=86 PROCver:GOTO 570
626 REM "?" asks what this far end can do. Queued sends ("h", "j") are not offered yet: while the
627 REM disc is written, the NMIs, the OS and the intake together leave the 6850 unread for longer than
628 REM a byte at 19200 baud, and bytes of the next packet are lost
629 IF c%=63 PRINT "#CAPS VERIFY REPORT CREND";:VDU 13:GOTO 580
630 IF c%=81 CALL halt:PROCs("Finished"):PROCfx(3,0):PROCfx(2,0):PROCfx(229,0):END
640 GOTO 580
900 CALL halt:IF ec%=0 PROCfx(3,0):REPORT:PRINT:GOTO 560
910 ec%=0:p%=(!&FD AND &FFFF)+1:e$=""
920 REPEAT c%=?p%:p%=p%+1:IF c% e$=e$+CHR$c%
930 UNTIL c%=0 OR LEN e$>200
940 PRINT err$:w$="":REPEAT c%=INKEY(1000):IF c%>=0 w$=RIGHT$(w$+CHR$c%,26)
950 UNTIL c%<0 OR w$=err$
960 IF c%>=0 PRINT e$;
970 PROCfx(3,0):PROCs("Error: "+LEFT$(e$,32)):GOTO 560
1000 DEF PROCfx(A%,X%):Y%=0:CALL &FFF4:ENDPROC
1005 REM What is happening, on two lines, and the last thing that failed
1008 REM (only as much of the old text is blanked as the new one leaves showing)
1010 DEF PROCs(t$):LOCAL n%:t$=LEFT$(t$,79):n%=sl%-LEN t$:IF n%<0 n%=0
1012 PROCfx(3,0):PRINT TAB(0,3);t$;SPC(n%);:PROCfx(3,7):sl%=LEN t$:ENDPROC
1015 DEF PROCl(t$):PROCfx(3,0):PRINT TAB(0,6);LEFT$(t$+STRING$(39," "),39);:PROCfx(3,7):ENDPROC
1020 DEF FNn:LOCAL c%,v%:REPEAT c%=GET:IF c%>47 AND c%<58 AND v%<1000 v%=v%*10+c%-48
1030 UNTIL c%=13:=v%
1035 DEF FNh(x%)=RIGHT$("0"+STR$~x%,2)
1040 REM The 8271 asked directly (the DFS waits for ever for a drive not ready); busy reads as not ready
1045 DEF FNfc(c%,n%,p%,q%):LOCAL i%:?ra%=c%:IF n% THEN ?rb%=p%:IF n%>1 THEN ?rb%=q%
1050 REPEAT i%=i%+1:UNTIL ?ra%<128 OR i%>200:IF i%>200 THEN =0 ELSE =?rb%
1055 REM Drive status, w% cs for an 8271's drive to spin up: 0 ready, &10 not, &12 write protected
1058 DEF FNdrv(d%,w%):IF fk%=0 THEN =0
1059 IF fk%=2 THEN A%=d%:=USR(wdst) AND 255
1060 LOCAL s%,m%,r%,e%:s%=&40+(d% AND 1)*&40:m%=s0%:IF d% AND 1 THEN m%=s1%
1062 r%=FNfc(&2C+s%,0,0,0)
1065 IF (r% AND m%)=0 AND w%>0 THEN r%=FNfc(&3A+s%,2,&23,s%+8+(d% AND 2)*16):e%=TIME+w%
1070 IF (r% AND m%)=0 AND w%>0 THEN REPEAT r%=FNfc(&2C+s%,0,0,0):UNTIL r% AND m% OR TIME>e%
1075 IF (r% AND m%)=0 AND w%>0 THEN r%=FNfc(&3A+s%,2,&23,0):=&10
1078 IF (r% AND m%)=0 THEN =&10
1080 IF r% AND s2% THEN =&12 ELSE =0
1085 DEF FNo(c%,d%,t%,s%,n%,a%):?B%=d%:B%!1=a%:B%?5=3:B%?6=c%:B%?7=t%:B%?8=s%:B%?9=n%:B%?10=255
1090 A%=&7F:X%=B%:Y%=B% DIV 256:CALL &FFF1:=B%?10
1095 DEF FNsk(d%,t%):?B%=d%:B%?5=1:B%?6=&69:B%?7=t%:B%?8=255:A%=&7F:X%=B%:Y%=B% DIV 256:CALL &FFF1:=B%?8
1100 DEF FNrt(d%,t%,a%):?B%=d%:B%!1=a%:B%?7=t%:X%=B%:Y%=B% DIV 256:=USR(rds) AND 255
1105 REM Status, seek and read in one call: the BASIC between them held up every track
1110 DEF FNrd(d%,t%,w%,a%):IF w% THEN IF FNdrv(d%,w%)=&10 THEN =&10
1115 ?B%=d%:B%!1=a%:B%?7=t%:X%=B%:Y%=B% DIV 256:=USR(rdc) AND 255
1125 REM Sectors 0 to n% to b% one at a time, m% tries each with a restore between; k% sends "." a try
1130 DEF PROCrec(d%,t%,n%,k%,m%,b%):LOCAL s%,i%,r%,e%,p%:FOR s%=0 TO n%:i%=0:e%=0:p%=b%+s%*256
1135 REPEAT IF i% PROCs(FNts(t%,s%)+": Disk fault "+FNh(r%)+", retrying"):r%=FNsk(d%,0):r%=FNsk(d%,t%)
1140 r%=FNo(&53,d%,t%,s%,&21,p%):i%=i%+1:IF k% VDU 46
1145 IF r%=&0E e%=1
1150 UNTIL r%=0 OR r%=&10 OR i%=m%:IF r%<>0 AND e%=1 r%=&0E
1155 IF r%<>0 AND r%<>&0E PROCmark(p%)
1160 IF r% PROCl("Unreadable: "+FNts(t%,s%)+" ("+FNh(r%)+")")
1165 sc%(s%)=r%:st%(s%)=i%:NEXT:ENDPROC
1170 REM What a sector that gave nothing holds: "BAD!" 64 times
1175 DEF PROCmark(p%):LOCAL i%:FOR i%=0 TO 252 STEP 4:p%!i%=&21444142:NEXT:ENDPROC
1180 DEF PROCfail(d%,t%,s%,r%):LOCAL t$:PRINT "#F ";STR$d%;" ";STR$t%;" ";STR$s%;" ";FNh(r%);:VDU 13
1185 t$=FNts(t%,s%)+": Disk fault "+FNh(r%):IF s%>9 t$="Drive "+STR$d%+" track "+STR$t%+": Disk fault "+FNh(r%)
1190 IF r%=&10 t$="Drive "+STR$d%+" not ready"
1195 IF r%=&12 t$="Drive "+STR$d%+" write protected"
1200 IF r%=&FF t$=FNts(t%,s%)+": differs after writing"
1205 PROCs(t$):PROCl(t$):ENDPROC
1206 DEF FNts(t%,s%)="Track "+STR$t%+" sector "+STR$s%
1210 DEF PROCstar:LOCAL c$:pv%=0:ld%=-1:REPEAT c%=GET:IF c%<>13 AND LEN c$<250 c$=c$+CHR$c%
1220 UNTIL c%=13:PROCs("*"+c$):ec%=1:OSCLI c$:ec%=0:IF LEFT$(c$,5)="DRIVE" dr%=VAL MID$(c$,6)
1225 IF LEFT$(c$,4)="DISC" OR LEFT$(c$,4)="DISK" vf%=1
1230 PRINT ack$:ENDPROC
1240 DEF PROCver:vf%=(FNn<>0):PRINT ack$:ENDPROC
1250 REM The size from the catalogue's two sectors alone
1255 DEF PROCsize:LOCAL r%:pv%=0:REPEAT UNTIL GET=13:PROCs("Size of drive "+STR$dr%)
1260 r%=FNdrv(dr%,200):IF r%=&10 PROCfail(dr%,0,255,r%):ENDPROC
1265 r%=FNsk(dr%,0):PROCrec(dr%,0,1,0,5,trk%):IF sc%(0) PROCfail(dr%,0,0,sc%(0)):ENDPROC
1270 IF sc%(1) PROCfail(dr%,0,1,sc%(1)):ENDPROC
1275 s%=(trk%?&106 AND 3)*256+trk%?&107:tk%=80:IF s%>400 PRINT "204800" ELSE IF s% PRINT "102400":tk%=40 ELSE PRINT "0"
1280 ENDPROC
1300 REM A track that fails whole goes "#R", then sector by sector, then the usual packet; a read-ahead
1302 REM hit (track in pb%, its result pr% and body length pl%) goes out at once
1305 DEF PROCget:LOCAL d%,t%,r%,m%,e%:d%=FNn:t%=FNn:IF d%>3 OR t%>79 ENDPROC
1310 IF pv% AND pd%=d% AND pt%=t% cb%=pb%:r%=pr% ELSE pl%=-1:cb%=trk%:r%=FNrd(d%,t%,120,cb%)
1315 ob%=trk%+vb%-cb%:pv%=0:IF r%=&10 PROCfail(d%,t%,255,r%):ENDPROC
1318 REM A track with no sector IDs at all (unformatted, or past the last) gets one try a sector
1320 IF r% PRINT "#R";:m%=5:IF r%=&18 THEN IF FNo(&5B,d%,t%,0,1,ob%) THEN m%=1
1322 IF r% PROCrec(d%,t%,9,1,m%,cb%):PROCrep(d%,t%):pl%=-1
1325 X%=cb%:Y%=cb% DIV 256:IF pl%<0 CALL lenp ELSE ?ln=pl%:ln?1=pl% DIV 256
1328 IF USR(go) AND 1 PROCs("The PC's line stayed busy"):ENDPROC
1330 REM While it goes, read ahead the track likely asked for next into the other buffer
1335 IF ld%=d% OR ld%<0 pd%=d%:pt%=t%+1 ELSE IF lt%=t% pd%=ld%:pt%=t%+1 ELSE pd%=ld%:pt%=t%
1340 ld%=d%:lt%=t%:pl%=-1:IF pt%<tk% pr%=FNrd(pd%,pt%,0,ob%):pb%=ob%:pv%=(pr%<>&10):IF pr%=0 X%=ob%:Y%=ob% DIV 256:CALL lenp:pl%=?ln+256*ln?1
1341 PROCs("Sending drive "+STR$d%+" track "+STR$t%)
1342 e%=TIME+3000:REPEAT UNTIL ?pdn OR TIME>e%:IF ?pdn=0 CALL halt:pv%=0:PROCs("The PC stopped taking the packet")
1344 ENDPROC
1346 REM Each sector's result and tries, after the drive and track
1347 DEF PROCrep(d%,t%):LOCAL s%,r$:r$=" "+STR$d%+" "+STR$t%
1348 FOR s%=0 TO 9:r$=r$+" "+FNh(sc%(s%))+"/"+STR$st%(s%):NEXT:PRINT r$;:VDU 13:ENDPROC
1350 REM A failed write is reported, never answered with a CRC; then the track is read back
1355 DEF PROCput:LOCAL d%,t%,r%,c%:pv%=0:ld%=-1:d%=FNn:t%=FNn:IF d%>3 OR t%>79 ENDPROC
1360 r%=FNdrv(d%,200):IF r% PROCfail(d%,t%,255,r%):ENDPROC
1365 PROCs("Writing drive "+STR$d%+" track "+STR$t%):X%=trk%:Y%=trk% DIV 256:CALL irc:PRINT ack$:IF FNin ENDPROC
1370 c%=FNpk:IF c%<0 ENDPROC
1380 r%=FNwr(d%,t%,trk%):IF r% PROCfail(d%,t%,255,r%):ENDPROC
1385 IF vf% r%=FNvf(d%,t%,vb%,0):IF r% ENDPROC
1390 PRINT STR$c%:ENDPROC
1400 DEF FNwr(d%,t%,a%):LOCAL i%,r%:REPEAT IF i% r%=FNsk(d%,0)
1405 r%=FNsk(d%,t%):IF r%=0 r%=FNo(&4B,d%,t%,0,&2A,a%)
1410 i%=i%+1:UNTIL r%=0 OR r%=&10 OR r%=&12 OR i%=3:=r%
1412 REM The track read back into b%: compared with the one written at trk% (q%=0), or, where the
1413 REM written track was read back over itself, checked against its sectors' sums (q%=1)
1415 DEF FNvf(d%,t%,b%,q%):LOCAL s%,r%:PROCs("Checking drive "+STR$d%+" track "+STR$t%):r%=FNrt(d%,t%,b%)
1420 IF r% REPEAT r%=FNo(&53,d%,t%,s%,&21,b%+s%*256):s%=s%+1:UNTIL r% OR s%=10:s%=s%-1
1424 IF r%=0 AND q%=0 s%=USR(vcmp) AND 255
1425 IF r%=0 AND q% X%=b%:Y%=b% DIV 256:s%=USR(fsum) AND 255
1426 IF r%=0 AND s%<10 r%=&FF
1430 IF r% PROCfail(d%,t%,s%,r%)
1435 =r%
1440 REM "h": this track's packet comes in by interrupt while the track queued before it is written;
1442 REM that track's result ("#W d t", or a report) goes first, then this packet's CRC, and a good
1444 REM packet is queued in its turn. After a failed write the packet is taken in and dropped
1446 DEF PROCputq:LOCAL d%,t%,r%,c%,b%:pv%=0:ld%=-1:d%=FNn:t%=FNn:IF d%>3 OR t%>79 qv%=0:ENDPROC
1448 IF qv%=0 r%=FNdrv(d%,200):IF r% PROCfail(d%,t%,255,r%):ENDPROC
1450 b%=trk%:IF qv% AND qb%=trk% b%=vb%
1452 X%=b%:Y%=b% DIV 256:CALL irc:PRINT ack$:IF qv% r%=FNwq:IF r% r%=FNin:qv%=0:ENDPROC
1454 qv%=0:IF FNin ENDPROC
1458 c%=FNpk:IF c%<0 ENDPROC
1460 qv%=1:qd%=d%:qt%=t%:qb%=b%:PRINT STR$c%:ENDPROC
1462 REM "j": the queued track written now
1464 DEF PROCflush:LOCAL r%:REPEAT UNTIL GET=13:IF qv% qv%=0:r%=FNwq ELSE PRINT ack$
1465 ENDPROC
1466 REM The queued track written and read back in one call; when that fails, the write is tried
1467 REM again as for "g" (unless it was the read-back that failed), and the read-back finds the sector
1468 DEF FNwq:LOCAL r%,k%,s%:PROCs("Writing drive "+STR$qd%+" track "+STR$qt%)
1469 ?B%=qd%:B%!1=qb%:B%?7=qt%:X%=B%:Y%=B% DIV 256:A%=vf% AND 1:r%=USR(wtr):k%=r% AND &FF00:r%=r% AND 255
1470 IF r%=0 AND k% X%=qb%:Y%=qb% DIV 256:s%=USR(fsum) AND 255:IF s%<10 PROCfail(qd%,qt%,s%,&FF):=&FF
1471 IF r%=0 THEN 1474
1472 IF k%=0 r%=FNwr(qd%,qt%,qb%):IF r% PROCfail(qd%,qt%,255,r%):=r%
1473 IF vf% r%=FNvf(qd%,qt%,qb%,1):IF r% THEN =r%
1474 PRINT "#W ";STR$qd%;" ";STR$qt%;:VDU 13:=0
1476 REM The intake's end: 0 whole, 2 cancelled, 3 after 10 s without a byte (and then a second of quiet)
1478 DEF FNin:LOCAL e%,k%:e%=TIME+1000:REPEAT IF ?ict<>k% k%=?ict:e%=TIME+1000
1480 UNTIL ?im=6 OR TIME>e%:CALL halt:IF ?im=6 THEN =?ist
1482 REPEAT UNTIL INKEY(100)<0:=3
1484 REM The packet's CRC, or -1 once a bad or short one has been answered with its CRC turned over
1486 DEF FNpk:LOCAL c%:c%=?pcl+256*?pch:IF ?ibad=0 AND ?ioc+256*ioc?1=2560 THEN =c%
1488 REPEAT UNTIL INKEY(50)<0:PRINT STR$(c% EOR &FFFF):=-1
1500 REM The machine by its OS; a Model B's controller by whether a 1770's data register keeps a byte
1505 REM when its track register is written (the 8271 has one data register there)
1515 DEF PROCfind:LOCAL n%:A%=0:X%=1:n%=(USR&FFF4 AND &FF00) DIV 256
1520 IF n%<2 n%=FNprobe ELSE IF n%<5 n%=-(n%=2) ELSE n%=4
1525 RESTORE 1612:FOR n%=n% TO 0 STEP -1:READ mc$,fc$,fk%,ra%,rb%,s0%,s1%,s2%:NEXT
1530 wsel%=&67FC:?wsel%=s0%:wsel%?1=s1%:wsel%?2=s0% OR s2%:wsel%?3=s1% OR s2%:ENDPROC
1535 DEF FNprobe:LOCAL t%,a%,b%:t%=?&FE85:?&FE87=&55:?&FE85=t%:a%=?&FE87:?&FE87=&AA:?&FE85=t%:b%=?&FE87
1540 IF a%=&55 AND b%=&AA THEN =2
1545 ?&FE87=&5A:IF ?&FE85=&5A THEN =3 ELSE =4
1590 REM The CRC's nibble tables and the powers of ten the CRC line is written with
1592 DEF PROCtab:LOCAL n%,k%,v%:FOR n%=0 TO 15:v%=0:FOR k%=0 TO 3:IF n% AND 2^k% v%=v% EOR &AF*2^k%
1594 NEXT:tll?n%=v%:tlh?n%=v% DIV 256:thl?n%=v%*16:thh?n%=v%*16 DIV 256:NEXT
1596 !tpl=&E8640A01:tpl?4=&10:!tph=&03000000:tph?4=&27:?pdn=1:ENDPROC
1597 REM The first line from 5000 on, or the program's end; the cut makes that line the end, and
1598 REM tells BASIC, which keeps TOP at &12
1599 DEF FNend:LOCAL p%:p%=PAGE+1:REPEAT p%=p%+p%?2:UNTIL p%?0*256+p%?1>=5000:=p%
1600 DEF PROCcut:LOCAL p%:p%=FNend:?p%=&FF:p%=p%+1:?&12=p% AND 255:?&13=p% DIV 256:ENDPROC
1601 REM The code's words folded together, to know it again; its end and this are kept at &67F0
1602 DEF FNsum(a%,b%):LOCAL s%:REPEAT s%=s% EOR !a%:a%=a%+4:UNTIL a%>=b%:=s%
1605 REM Machine table: name, controller, kind (0 DFS calls only, 1 8271, 2 1770), its registers
1606 REM (8271 command, parameter; 1770 latch, command), 8271 READY bits of drives 0 and 1 and write
1607 REM protect, or 1770 latch values for drives 0 and 1 in single density and the upper side
1612 DATA Master 128,WD 1770,2,&FE24,&FE28,&25,&26,&10
1614 DATA B+,WD 1770,2,&FE80,&FE84,&29,&2A,&04
1616 DATA Model B,WD 1770,2,&FE80,&FE84,&29,&2A,&04
1618 DATA Model B,Intel 8271,1,&FE80,&FE81,&04,&40,&08
1620 DATA BBC Micro,DFS calls only,0,0,0,0,0,0
4990 REM The machine code, made on the first run; the program is then cut off before these lines, so
4992 REM that the part that stays ends well below &5000 wherever PAGE is
5000 FOR pass%=0 TO 2 STEP 2:P%=code%
5002 [OPT pass%
5004 JMP go:JMP irc:JMP lenp:JMP vcmp:JMP rdc:JMP rds:JMP wdst:JMP halt:JMP fsum:JMP wtr
5006 \ A packet goes out from the user VIA's timer interrupt, a byte each 400 us when the 6850 can take
5008 \ one, coded as it goes and followed by its CRC line, while the foreground reads the next track
5010 .go STX ip:STY ip+1:LDA #0:STA pm:STA pcl:STA pch:STA pst:STA pqi:STA pqn:STA pcn:LDA #10:STA pcn+1
5012 LDA ln:JSR qp:LDA ln+1:JSR qp:LDA #0:STA wc:STA wc+1:LDA #3:STA wc+2
5014 .h0 LDA #&98:LDX #2:JSR &FFF4:BCS h1:DEC wc:BNE h0:DEC wc+1:BNE h0:DEC wc+2:BNE h0:LDA #1:RTS
5016 .h1 SEI:LDA &204:STA pol:LDA &205:STA pol+1:LDA #irq MOD 256:STA &204:LDA #irq DIV 256:STA &205
5018 LDA #0:STA pdn:LDA &FE6B:STA pacr:AND #&3F:ORA #&40:STA &FE6B:LDA #&8E:STA &FE64:LDA #1:STA &FE65
5020 LDA #&C0:STA &FE6E:CLI:LDA #0:RTS
5022 \ The timer's own interrupt returns at once (A was kept at &FC): passed on, the OS would offer it
5024 \ to every ROM as unrecognised. Any other source still asking interrupts again and goes on; a
5026 \ byte in the 6850 is passed on to the OS at once, whatever else the tick did
5028 .irq LDA &FE6D:AND #&40:BEQ i9:LDA &FE64:TXA:PHA:TYA:PHA:LDA pm:BNE ik:LDA &FE08:AND #2:BEQ i8
5030 JSR nb:BCS i7:STA &FE09
5032 .i8 PLA:TAY:PLA:TAX:LDA &FE08:BMI i9:LDA &FC:RTI
5034 .i9 JMP (pol)
5036 .i7 JSR stop:JMP i8
5038 .ik JSR itk:JMP i8
5040 \ The timer, the VIA and IRQ1V as they were; a second call does nothing
5042 .halt PHP:SEI:JSR stop:PLP:RTS
5044 .stop LDA pdn:BNE s9:LDA #&40:STA &FE6E:LDA pacr:STA &FE6B:LDA pol:STA &204:LDA pol+1:STA &205:INC pdn
5046 .s9 RTS
5048 \ The next byte of the packet, then of its CRC line; C set once all have gone
5050 .nb LDX pqi:CPX pqn:BCS n1:LDA pq,X:INC pqi:CLC:RTS
5052 .n1 LDA pst:BEQ n2:SEC:RTS
5054 .n2 LDA #0:STA pqi:STA pqn:LDA pcn:ORA pcn+1:BEQ n8:LDX #255:LDA pcn+1:BNE n3:LDX pcn
5056 .n3 STX pmx:LDY #0:LDA (ip),Y:STA pcv:LDY #1
5058 .n4 CPY pmx:BEQ n5:LDA (ip),Y:CMP pcv:BNE n5:INY:BNE n4
5060 .n5 STY prn:TYA:CLC:ADC ip:STA ip:BCC n6:INC ip+1
5062 .n6 LDA pcn:SEC:SBC prn:STA pcn:BCS n7:DEC pcn+1
5064 .n7 LDA prn:CMP #4:BCC n10:LDA #27:JSR qp:LDA #0:JSR qp:LDA prn:JSR qp:LDA pcv:JSR qp:JMP nb
5066 .n10 LDA pcv:JSR qp:CMP #27:BNE n11:LDA #1:JSR qp
5068 .n11 DEC prn:BNE n10:JMP nb
5070 .n8 INC pst:LDA pcl:STA dvl:LDA pch:STA dvh:LDX #4:LDY #0:STY pz
5072 .d1 LDA #48:STA dg
5074 .d2 LDA dvl:SEC:SBC tpl,X:STA tmp:LDA dvh:SBC tph,X:BCC d3:STA dvh:LDA tmp:STA dvl:INC dg:BNE d2
5076 .d3 LDA dg:CMP #48:BNE d4:TXA:BEQ d4:LDA pz:BEQ d5
5078 .d4 LDA dg:STA pq,Y:INY:STY pz
5080 .d5 DEX:BPL d1:LDA #10:STA pq,Y:INY:LDA #13:STA pq,Y:INY:STY pqn:JMP nb
5082 .qp LDX pqn:STA pq,X:INC pqn:LDX pst:BNE q1:PHA:JSR cr:PLA
5084 .q1 RTS
5086 \ The CRC by tables; each step XORs in x times &AF without carries, x being the top byte, and the
5088 \ part for the top nibble of x is that for the same value as a low nibble, moved up four bits
5090 .cr EOR pch:PHA:AND #15:TAY:LDA pcl:EOR tlh,Y:STA pch:LDA tll,Y:STA pcl
5092 PLA:LSR A:LSR A:LSR A:LSR A:TAY:LDA pcl:EOR thl,Y:STA pcl:LDA pch:EOR thh,Y:STA pch:RTS
5094 \ The body length of the track at YX first, by the same runs as comp; each byte adds what it adds to its run's code
5096 .lenp STX sp:STY sp+1:LDY #0:LDA (sp),Y:EOR #&FF:STA cv:LDA #10:STA pg:LDA #0:STA ln:STA ln+1
5098 .l1 LDA (sp),Y:CMP cv:BNE l3:CPX #255:BEQ l3:INX:CPX #4:BCC l4:BNE l2
5100 \ The fourth byte makes the run 4 bytes of code, whatever the three before it made
5102 LDA cv:CMP #27:BNE l6:LDA ln:SEC:SBC #2:STA ln:BCS l2:DEC ln+1:JMP l2
5104 .l3 STA cv:LDX #1
5106 .l4 LDA cv:CMP #27:BNE l6:INC ln:BNE l6:INC ln+1
5108 .l6 INC ln:BNE l2:INC ln+1
5110 .l2 INY:BNE l1:INC sp+1:DEC pg:BNE l1:RTS
5112 \ A packet taken in by the same interrupt from the OS's RS423 buffer (REMV), two bytes a tick and
5114 \ 48 of a run's, and none while a byte waits in the 6850: the OS must take it within a byte's
5116 \ time or the next one overruns it. Decoded into the buffer at YX with its CRC in pcl/pch; im is 6
5118 \ once it is all in (ist 2 when cancelled, ibad set when it was bad). im: 0/1 length, 2 body,
5120 \ 3 after 27, 4/5 run, 7 run going
5122 .irc STX iop:STY iop+1:LDA #0:STA pcl:STA pch:STA im:STA ibad:STA ist:STA ioc:STA ioc+1:STA ict:TAX
5124 CPY #vb% DIV 256:BNE ic0:LDX #20
5126 .ic0 STX iof:LDY #20
5128 .ic1 STA fst,X:INX:DEY:BNE ic1:LDA #1:STA pm:JMP h1
5130 .itk LDA #48:STA ibu:LDA #2:STA iin:BNE e0
5132 .e9 RTS
5134 .e0 LDA &FE08:LSR A:BCS e9:LDA im:CMP #7:BNE e2
5136 .e1 LDA irn:BEQ e8:LDA ibu:BEQ e9:LDA &FE08:LSR A:BCS e9:DEC ibu:LDA icv:JSR ipt:DEC irn:JMP e1
5138 .e8 JSR itb:LDA im
5140 .e2 CMP #6:BCS e9:LDA iin:BEQ e9:DEC iin:LDX #1:CLV:JSR rmv:BCS e9:PHA:INC ict:JSR cr:PLA:LDX im:BNE e3
5142 STA icn:INC im:JMP e0
5144 .e3 DEX:BNE e4:STA icn+1:CMP #21:BCS eb:JSR itb:JMP e0
5146 .e4 JSR idc:LDX im:CPX #2:BNE e5:CMP #27:BEQ e41:JSR ipt:JSR itb:JMP e0
5148 .e41 LDA #3:STA im:JMP e0
5150 .e5 CPX #3:BNE e6:CMP #1:BNE e51:LDA #27:JSR ipt:JSR itb:JMP e0
5152 .e51 CMP #2:BNE e52:STA ist:LDA #6:STA im:JMP e0
5154 .e52 CMP #0:BEQ e53:LDA #1:STA ibad:JSR itb:JMP e0
5156 .e53 LDA #4:STA im:JMP e0
5158 .e6 CPX #4:BNE e7:STA irn:LDA #5:STA im:JMP e0
5160 .e7 STA icv:LDA #7:STA im:JMP e0
5162 .eb LDA #1:STA ibad:LDA #6:STA im:RTS
5164 .itb LDA #6:LDX icn:BNE t1:LDX icn+1:BEQ t2
5166 .t1 LDA #2
5168 .t2 STA im:RTS
5170 .idc LDX icn:BNE d6:LDX icn+1:BEQ d7:DEC icn+1
5172 .d6 DEC icn
5174 .d7 RTS
5176 .ipt LDY ioc+1:CPY #10:BCS ib:PHA:TYA:CLC:ADC iof:TAX:PLA:PHA:CLC:ADC fst,X:STA fst,X:CLC:ADC fst+10,X:STA fst+10,X:PLA
5178 LDY #0:STA (iop),Y:INC iop:BNE ip1:INC iop+1
5180 .ip1 INC ioc:BNE ip2:INC ioc+1
5182 .ip2 RTS
5184 .ib LDA #1:STA ibad:RTS
5186 .rmv JMP (&22C)
5188 \ Each sector's two running sums (of bytes, and of those sums) kept as the intake stored them, a
5190 \ table for each buffer, checked against the track at YX: the first sector that differs, or 255
5192 .fsum STX sp:STY sp+1:LDX #0:CPY #vb% DIV 256:BNE fs1:LDX #20
5194 .fs1 LDA #0:STA f1:STA f2:TAY
5196 .fs2 LDA (sp),Y:CLC:ADC f1:STA f1:CLC:ADC f2:STA f2:INY:BNE fs2
5198 LDA f1:CMP fst,X:BNE fs5:LDA f2:CMP fst+10,X:BNE fs5:INC sp+1:INX:TXA:CMP #10:BEQ fs4:CMP #30:BNE fs1
5200 .fs4 LDA #255:RTS
5202 .fs5 TXA:CMP #20:BCC fs6:SBC #20
5204 .fs6 RTS
5206 \ First sector where the read-back differs from the track written, 255 when none
5208 .vcmp LDA #trk% MOD 256:STA sp:LDA #trk% DIV 256:STA sp+1:LDA #vb% MOD 256:STA dp:LDA #vb% DIV 256:STA dp+1
5210 LDX #0:LDY #0
5212 .v1 LDA (sp),Y:CMP (dp),Y:BNE v2:INY:BNE v1:INC sp+1:INC dp+1:INX:CPX #10:BNE v1:LDX #255
5214 .v2 TXA:RTS
5216 \ Track read for the OSWORD &7F block at YX (drive, address, track at 7), a seek and then all ten
5218 \ sectors, once the drive is found ready (&10 when it is not)
5220 .rdc STX bp:STY bp+1:LDY #0:LDA (bp),Y:JSR ready:BEQ rs:RTS
5222 .rds STX bp:STY bp+1
5224 .rs JSR skb:BNE q5:LDA #&53:JSR rwa
5226 .q5 RTS
5228 .skb LDY #5:LDA #1:STA (bp),Y:INY:LDA #&69:STA (bp),Y:LDY #8:LDA #255:STA (bp),Y:JSR ow:LDY #8:LDA (bp),Y:RTS
5230 \ Controller command A for all ten sectors of the block's track (rwa), or from sector X, count Y
5232 .rwa LDX #0:LDY #&2A
5234 .rwb STY ix:LDY #6:STA (bp),Y:LDY #5:LDA #3:STA (bp),Y:LDY #8:TXA:STA (bp),Y:INY:LDA ix:STA (bp),Y
5236 INY:LDA #255:STA (bp),Y:JSR ow:LDY #10:LDA (bp),Y:RTS
5238 \ The block's track written and, when A=1, read back over the buffer, with no BASIC between: the
5240 \ result, and X 1 when it was the read-back that failed. The read-back starts at sector 1, as
5242 \ sector 0 has gone by when the write ends; sector 0 follows after the index
5244 .wtr STX bp:STY bp+1:STA fmd:JSR skb:BNE wt8:LDA #&4B:JSR rwa:BNE wt8:LDX fmd:BEQ wt9
5246 LDY #2:LDA (bp),Y:TAX:INX:TXA:STA (bp),Y:LDA #&53:LDX #1:LDY #&29:JSR rwb:PHA
5248 LDY #2:LDA (bp),Y:TAX:DEX:TXA:STA (bp),Y:PLA:BNE wt7:LDA #&53:LDX #0:LDY #&21:JSR rwb
5250 .wt7 LDX #1:RTS
5252 .wt8 LDX #0
5254 .wt9 RTS
5256 .ow LDA #&7F:LDX bp:LDY bp+1:JMP &FFF1
5258 \ Drive A ready (0) or not (&10), asked of its controller; with DFS calls only, ready
5260 .ready LDX #fk%:BEQ k5:CPX #2:BEQ k6:LSR A:LDA #&6C:LDX #s0%:BCC k1:LDA #&AC:LDX #s1%
5262 .k1 STX mx:STA ra%:LDX #0:LDY #0
5264 .k2 LDA ra%:BPL k3:DEX:BNE k2:DEY:BNE k2:BEQ k4
5266 .k3 LDA rb%:AND mx:BEQ k4
5268 .k5 LDA #0:RTS
5270 .k4 LDA #&10:RTS
5272 .k6 JSR wdst:CMP #&10:BEQ k4:BNE k5
5274 \ A 1770 has no READY, so drive A's motor is started (Force Interrupt) and its index (status
5276 \ bit 1) watched for an edge for 2 s at most; 0 ready, &10 no disc, &12 protected (bit 6)
5278 .wdst AND #3:TAX:LDA wsel%,X:STA ra%:LDA #&D0:STA rb%:LDX #0
5280 .w0 DEX:BNE w0:LDA rb%:AND #2:STA ix:LDA #0:STA wc:STA wc+1:LDA #3:STA wc+2
5282 .w1 LDA rb%:AND #2:CMP ix:BEQ w2:STA ix:TAX:BNE w3
5284 .w2 DEC wc:BNE w1:DEC wc+1:BNE w1:DEC wc+2:BNE w1:LDA #&10:RTS
5286 .w3 LDA rb%:AND #&40:BEQ w4:LDA #&12
5288 .w4 RTS
5300 ]:NEXT:IF P%>vq PRINT "Code too long":END ELSE PROCtab:PROCcut:!&67F0=P%:!&67F2=FNsum(code%,P%):Z%=1:CLEAR:GOTO 20
