<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Karvona</name>
    <message>
        <source>Info:</source>
        <translation>信息：</translation>
    </message>
    <message>
        <source>Msg:</source>
        <translation>消息：</translation>
    </message>
    <message>
        <source>Ctrl:</source>
        <translation>控制：</translation>
    </message>
    <message>
        <source>Warning:</source>
        <translation>警告：</translation>
    </message>
    <message>
        <source>Robot ID not valid!</source>
        <translation>战车编号无效！</translation>
    </message>
    <message>
        <source>Connect to server failed!</source>
        <translation>连接服务器失败！</translation>
    </message>
    <message>
        <source>Connect to server success!</source>
        <translation>连接服务器成功！</translation>
    </message>
    <message>
        <source>Send Msg[%1] to server</source>
        <translation>发送消息[%1]到服务器</translation>
    </message>
    <message>
        <source>BLUE %1 already exists!</source>
        <translation>蓝方 %1 已存在！</translation>
    </message>
    <message>
        <source>RED %1 already exists!</source>
        <translation>红方 %1 已存在！</translation>
    </message>
    <message>
        <source>Server warning</source>
        <translation>裁判警告</translation>
    </message>
    <message>
        <source>The competition has already started.</source>
        <translation>比赛已经开始。</translation>
    </message>
    <message>
        <source>Server stopped,Game over!</source>
        <translation>服务器已停止，比赛结束！</translation>
    </message>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Your robot has been shutdown.</source>
        <translation>你的战车已被关闭。</translation>
    </message>
    <message>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <source>Disconnected from server!</source>
        <translation>已与服务器断开连接！</translation>
    </message>
    <message>
        <source>Please login the server!</source>
        <translation>请登录服务器！</translation>
    </message>
    <message>
        <source>Data link error!</source>
        <translation>数据链路错误！</translation>
    </message>
    <message>
        <source>Controller not connected!</source>
        <translation>控制器未连接！</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新连接……</translation>
    </message>
</context>
<context>
    <name>KarvonaClass</name>
    <message>
        <source>Karvona - Client</source>
        <translation>Karvona - 客户端</translation>
    </message>
</context>
</TS>
