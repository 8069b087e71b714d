<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>ScoreDlg</name>
    <message>
        <source>ScoreDlg</source>
        <translation>比赛结果</translation>
    </message>
    <message>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <source>Red Team Win! </source>
        <translation>红方获胜！ </translation>
    </message>
    <message>
        <source>Blue Team Win! </source>
        <translation>蓝方获胜！ </translation>
    </message>
    <message>
        <source>Draw ! </source>
        <translation>平局！ </translation>
    </message>
</context>
</TS>
