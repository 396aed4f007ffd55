del a && del b || echo %PATH% %1 %*
& echo
if errorlevel 1 goto :eof
