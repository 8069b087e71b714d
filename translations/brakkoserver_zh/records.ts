<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>AnnouncementDlg</name>
    <message>
        <source>AnnouncementDlg</source>
        <translation>公告板</translation>
    </message>
    <message>
        <source>Tab 1</source>
        <translation>Tab 1</translation>
    </message>
    <message>
        <source>No:</source>
        <translation>轮次：</translation>
    </message>
    <message>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Time Left:</source>
        <translation>剩余时间：</translation>
    </message>
    <message>
        <source>--:--</source>
        <translation>--:--</translation>
    </message>
    <message>
        <source>---</source>
        <translation>---</translation>
    </message>
    <message>
        <source>1.</source>
        <translation>1.</translation>
    </message>
    <message>
        <source>2.</source>
        <translation>2.</translation>
    </message>
    <message>
        <source>3.</source>
        <translation>3.</translation>
    </message>
    <message>
        <source>4.</source>
        <translation>4.</translation>
    </message>
    <message>
        <source>5.</source>
        <translation>5.</translation>
    </message>
    <message>
        <source>Tab 2</source>
        <translation>Tab 2</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Red Name</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Red Score</source>
        <translation>红方积分</translation>
    </message>
    <message>
        <source>Red HP</source>
        <translation>红方血量差</translation>
    </message>
    <message>
        <source>Blue Name</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>Blue Score</source>
        <translation>蓝方积分</translation>
    </message>
    <message>
        <source>Blue HP</source>
        <translation>蓝方血量差</translation>
    </message>
    <message>
        <source>Round</source>
        <translation>回合</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>Current State</source>
        <translation>当前状态</translation>
    </message>
    <message>
        <source>Queuing</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>准备中</translation>
    </message>
    <message>
        <source>Fighting</source>
        <translation>比赛中</translation>
    </message>
    <message>
        <source>Validating</source>
        <translation>确认中</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>已结束</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
</context>
<context>
    <name>BrakkoServer</name>
    <message>
        <source>Querying divisions ...</source>
        <translation>正在查询赛区 ...</translation>
    </message>
    <message>
        <source>Please login ...</source>
        <translation>请登录 ...</translation>
    </message>
    <message>
        <source>Error:Please select a division</source>
        <translation>错误：请选择赛区</translation>
    </message>
    <message>
        <source>Error:Please input username</source>
        <translation>错误：请输入用户名</translation>
    </message>
    <message>
        <source>Error:Please input password</source>
        <translation>错误：请输入密码</translation>
    </message>
    <message>
        <source>Sending login request...</source>
        <translation>正在发送登录请求...</translation>
    </message>
    <message>
        <source>Error:%1</source>
        <translation>错误：%1</translation>
    </message>
    <message>
        <source>Login OK</source>
        <translation>登录成功</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Web server not set</source>
        <translation>未设置网络服务器</translation>
    </message>
    <message>
        <source>The web server is not set: write WebServerHost=&lt;its address&gt; under [General] in %1 and start the console again.</source>
        <translation>未设置网络服务器：请在 %1 的 [General] 下写入 WebServerHost=&lt;服务器地址&gt;，然后重新启动控制端。</translation>
    </message>
    <message>
        <source>Web server not reachable</source>
        <translation>无法连接网络服务器</translation>
    </message>
    <message>
        <source>The web server at %1 did not answer: check that it runs and that WebServerHost in %2 names it.</source>
        <translation>网络服务器 %1 没有应答：请检查它是否在运行，以及 %2 中的 WebServerHost 是否指向它。</translation>
    </message>
</context>
<context>
    <name>HttpManager</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>准备中</translation>
    </message>
    <message>
        <source>Fighting</source>
        <translation>比赛中</translation>
    </message>
    <message>
        <source>Validating</source>
        <translation>确认中</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>重赛</translation>
    </message>
</context>
</TS>
