@echo off
rem PELDOOR.BAT DROPFILE [NODE.CNF]: the board's door entry for Pelorin.
rem pelorin-bridge runs the door on the host for this node's caller while
rem this file waits, then the board goes on. PELEXCH is the node's exchange
rem folder as DOS sees it (the folder given to the bridge's --node): set it
rem in the node's AUTOEXEC.BAT, or change the default below.
if "%PELEXCH%"=="" set PELEXCH=C:\PELEXCH
if "%1"=="" goto usage
rem An emulator may keep a folder's listing and miss files the host made
rem (DOSBox does, and its RESCAN clears the current drive only). Making and
rem removing a folder inside makes it read the folder again.
md %PELEXCH%\PELWAIT
rd %PELEXCH%\PELWAIT
if exist %PELEXCH%\DOOR.END del %PELEXCH%\DOOR.END
if exist %PELEXCH%\DOOR.NEW del %PELEXCH%\DOOR.NEW
echo %1 >%PELEXCH%\DOOR.NEW
if not "%2"=="" echo %2 >>%PELEXCH%\DOOR.NEW
rem Copied in one piece, so the bridge never reads half a request.
copy %PELEXCH%\DOOR.NEW %PELEXCH%\DOOR.REQ >NUL
del %PELEXCH%\DOOR.NEW
:wait
md %PELEXCH%\PELWAIT
rd %PELEXCH%\PELWAIT
if not exist %PELEXCH%\DOOR.END goto wait
del %PELEXCH%\DOOR.END
goto end
:usage
echo Usage: PELDOOR drop-file [node.cnf]
:end
