<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>QObject</name>
    <message>
        <source>Shooter</source>
        <translation>射手</translation>
    </message>
    <message>
        <source>Gun</source>
        <translation>炮车</translation>
    </message>
    <message>
        <source>Infantry</source>
        <translation>步兵</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Base Destoryed</source>
        <translation>基地被摧毁</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>Artificial judgment</source>
        <translation>人工判定</translation>
    </message>
    <message>
        <source>All Robot Dead</source>
        <translation>机器人全部阵亡</translation>
    </message>
</context>
</TS>
