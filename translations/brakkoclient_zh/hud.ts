<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Karvona</name>
    <message>
        <source>[ %1 ]Attacked,blood:%2</source>
        <translation>[ %1 ]受到攻击，扣血：%2</translation>
    </message>
    <message>
        <source>Supply blood:%1 </source>
        <translation>补血：%1 </translation>
    </message>
    <message>
        <source>Base is under attack, please rescue immediately</source>
        <translation>基地正在受到攻击，请立即支援</translation>
    </message>
    <message>
        <source>Weakpoint %1 has been damaged!</source>
        <translation>弱点 %1 已被破坏！</translation>
    </message>
    <message>
        <source>Warning:Weapon Overload!!!</source>
        <translation>警告：武器过热！！！</translation>
    </message>
    <message>
        <source>Sending suicide Command...</source>
        <translation>正在发送自毁命令……</translation>
    </message>
</context>
</TS>
