<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BrakkoServer</name>
    <message>
        <source>Server started,listen on port:%1</source>
        <translation>服务器已启动，监听端口：%1</translation>
    </message>
    <message>
        <source>Start server failed!</source>
        <translation>服务器启动失败！</translation>
    </message>
    <message>
        <source>New client connected,%1</source>
        <translation>新客户端已连接，%1</translation>
    </message>
    <message>
        <source>Client Id out of range! </source>
        <translation>客户端编号超出范围！ </translation>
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
        <source>Login request,robot:[%1-%2].%3,version:%4</source>
        <translation>登录请求，战车：[%1-%2].%3，版本：%4</translation>
    </message>
    <message>
        <source>Client Message:[%1-%2].%3</source>
        <translation>客户端消息：[%1-%2].%3</translation>
    </message>
    <message>
        <source>Client [%1-%2] self killed!</source>
        <translation>客户端 [%1-%2] 已自毁！</translation>
    </message>
    <message>
        <source>Client [%1-%2] kicked off by the referee,%3</source>
        <translation>客户端 [%1-%2] 已被裁判踢下线，%3</translation>
    </message>
    <message>
        <source>Client[%1-%2] disconnected,%3</source>
        <translation>客户端[%1-%2]已断开，%3</translation>
    </message>
    <message>
        <source>Client disconnected,%1</source>
        <translation>客户端已断开，%1</translation>
    </message>
    <message>
        <source>RED %1</source>
        <translation>红方 %1</translation>
    </message>
    <message>
        <source>BLUE %1</source>
        <translation>蓝方 %1</translation>
    </message>
    <message>
        <source>Send Message[%1] to all client</source>
        <translation>已向所有客户端发送消息[%1]</translation>
    </message>
    <message>
        <source>Robot [%1] offline!</source>
        <translation>战车 [%1] 离线！</translation>
    </message>
    <message>
        <source>Communication Error!</source>
        <translation>通信错误！</translation>
    </message>
    <message>
        <source>MiniMap</source>
        <translation>小地图</translation>
    </message>
    <message>
        <source>Client %1 closed: %2 connections are waiting for their login</source>
        <translation>客户端 %1 已关闭：已有 %2 个连接在等待登录</translation>
    </message>
    <message>
        <source>Client %1 closed: no login within %2 s</source>
        <translation>客户端 %1 已关闭：%2 秒内未登录</translation>
    </message>
    <message>
        <source>(%1 lines from client [%2-%3] were not logged)</source>
        <translation>（客户端 [%2-%3] 的 %1 行日志未记录）</translation>
    </message>
    <message>
        <source>(%1 lines of connections without login were not logged)</source>
        <translation>（未登录连接的 %1 行日志未记录）</translation>
    </message>
    <message>
        <source>Login refused,robot:[%1-%2] already logged in,name:%3,address:%4</source>
        <translation>登录被拒绝，战车：[%1-%2] 已登录，名称：%3，地址：%4</translation>
    </message>
    <message>
        <source>Client [%1-%2] asked to kill its robot, but its module is not heard: no kill sent</source>
        <translation>客户端 [%1-%2] 请求自毁，但其裁判模块无响应：未发送自毁命令</translation>
    </message>
</context>
</TS>
