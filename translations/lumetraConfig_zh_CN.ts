<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>LumetraConfig</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Current Channel ID: %1</source>
        <translation>当前图传接收机通道ID:%1</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Please connect COM port first!</source>
        <translation>请先连接设备！</translation>
    </message>
    <message>
        <source>Please connect device first!</source>
        <translation>请先连接设备！</translation>
    </message>
    <message>
        <source>Reading Video Transfer Channel ID ,Please wait...</source>
        <translation>正在读取当前图传接收机通道ID，请稍后...</translation>
    </message>
    <message>
        <source>Set Channel ID Failed,Error[ %1 ]</source>
        <translation>设置通道ID失败，错误[%1]</translation>
    </message>
    <message>
        <source>Set Channel ID Success!</source>
        <translation>设置通道ID成功!</translation>
    </message>
    <message>
        <source>Set Video Transfer Channel ID: %1</source>
        <translation>设置图传接收机通道ID为:%1</translation>
    </message>
</context>
<context>
    <name>LumetraConfigClass</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Read ID</source>
        <translation>读取ID</translation>
    </message>
    <message>
        <source>Set ID</source>
        <translation>设置ID</translation>
    </message>
    <message>
        <source>LumetraConfig</source>
        <translation>图传通道配置</translation>
    </message>
</context>
</TS>
