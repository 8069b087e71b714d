<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Karvona</name>
    <message>
        <source>Data Device connected</source>
        <translation>数据设备已连接</translation>
    </message>
    <message>
        <source>Controller Device connected</source>
        <translation>控制器设备已连接</translation>
    </message>
    <message>
        <source>Data Device disconnected</source>
        <translation>数据设备已断开</translation>
    </message>
    <message>
        <source>Controller Device disconnected</source>
        <translation>控制器设备已断开</translation>
    </message>
    <message>
        <source>RC communication error,please re-plugin!</source>
        <translation>遥控通信错误，请重新插拔！</translation>
    </message>
</context>
</TS>
