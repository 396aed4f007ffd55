@echo off
del "C:\Tools & 100%%\Un Install.exe"
if not exist "C:\a b" echo x & echo y
echo a^&b>out.txt 2>>err.txt | rem
