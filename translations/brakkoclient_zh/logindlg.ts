<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>LoginDlg</name>
    <message>
        <source>LoginDlg</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>服务器：</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>编号：</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>Auto reconnect</source>
        <translation>自动重连</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Server address not valid!</source>
        <translation>服务器地址无效！</translation>
    </message>
    <message>
        <source>Sending request...</source>
        <translation>正在发送请求……</translation>
    </message>
    <message>
        <source>Robot ID not valid!</source>
        <translation>战车编号无效！</translation>
    </message>
    <message>
        <source>Please connect to server first!</source>
        <translation>请先连接服务器！</translation>
    </message>
    <message>
        <source>Connect success!</source>
        <translation>连接成功！</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>Connection failed!</source>
        <translation>连接失败！</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>ID already connnected!</source>
        <translation>该编号已连接！</translation>
    </message>
</context>
</TS>
