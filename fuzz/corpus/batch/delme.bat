@echo off
:Repeat
del C:\PROGRA~1\SAMPLE~1\REMOVER.EXE
if exist C:\PROGRA~1\SAMPLE~1\REMOVER.EXE goto Repeat
rmdir C:\PROGRA~1\SAMPLE~1
@cls
