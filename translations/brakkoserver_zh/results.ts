<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BrakkoServer</name>
    <message>
        <source>The result of this match is confirmed: a win can be judged once a new match begins (Prepare Start or START).</source>
        <translation>本场比赛结果已确认：新比赛开始后（准备开始或开始）才能判定胜负。</translation>
    </message>
    <message>
        <source>The match ended while the question was open: its own result stands.</source>
        <translation>询问期间比赛已自行结束：以该比赛自身的结果为准。</translation>
    </message>
    <message>
        <source>1 result waiting</source>
        <translation>1 个结果待处理</translation>
    </message>
    <message>
        <source>%1 results waiting</source>
        <translation>%1 个结果待处理</translation>
    </message>
    <message>
        <source>The match database %1 cannot be used (%2): confirmed results are kept and stored once it can be used.</source>
        <translation>比赛数据库 %1 无法使用（%2）：已确认的结果会被保留，待数据库可用后再保存。</translation>
    </message>
    <message>
        <source>The log folder %1 cannot be written (%2): the console&apos;s lines are shown in the log window only.</source>
        <translation>日志文件夹 %1 无法写入（%2）：控制端的记录只显示在日志窗口中。</translation>
    </message>
    <message>
        <source>Confirmed results that still wait to be stored or reported: %1. They are kept and sent at the next start. Quit now?</source>
        <translation>仍有 %1 个已确认的结果等待保存或上报。它们会被保留，并在下次启动时发送。现在退出吗？</translation>
    </message>
    <message>
        <source>Confirmed results that still wait: %1, kept in %2 for the next start.</source>
        <translation>仍在等待的已确认结果：%1 个，已保留在 %2 中，下次启动时继续处理。</translation>
    </message>
    <message>
        <source>Web server not reachable, retrying ...</source>
        <translation>无法连接网络服务器，正在重试 ...</translation>
    </message>
    <message>
        <source>Confirmed results that still wait to be stored or reported: %1. They cannot be kept in %2 (%3): quitting now loses them. Quit now?</source>
        <translation>仍有 %1 个已确认的结果等待保存或上报。它们无法保存到 %2（%3）：现在退出会丢失这些结果。现在退出吗？</translation>
    </message>
    <message>
        <source>Confirmed results that still wait: %1, lost with this quit: they cannot be kept in %2 (%3).</source>
        <translation>仍在等待的已确认结果：%1 个，无法保存到 %2（%3），随本次退出而丢失。</translation>
    </message>
</context>
<context>
    <name>ResultDelivery</name>
    <message>
        <source>The file of the results that wait, %1, cannot be read (%2): it is set aside as %3.</source>
        <translation>待处理结果文件 %1 无法读取（%2）：已另存为 %3。</translation>
    </message>
    <message>
        <source>Confirmed results that still wait from the last run: %1 (kept in %2).</source>
        <translation>上次运行留下的待处理已确认结果：%1 个（保留在 %2 中）。</translation>
    </message>
    <message>
        <source>Result not reported to the web server: the match was played without a web game (no web login).</source>
        <translation>结果未上报网络服务器：本场比赛进行时没有网络比赛场次（未登录网络服务器）。</translation>
    </message>
    <message>
        <source>%1 (started %2, game %3)</source>
        <translation>%1（开始于 %2，场次 %3）</translation>
    </message>
    <message>
        <source>waits to be stored and reported</source>
        <translation>等待保存和上报</translation>
    </message>
    <message>
        <source>waits to be stored</source>
        <translation>等待保存</translation>
    </message>
    <message>
        <source>waits to be reported</source>
        <translation>等待上报</translation>
    </message>
    <message>
        <source>The results that wait cannot be kept in %1 (%2): a restart now would lose them.</source>
        <translation>待处理结果无法保存到 %1（%2）：此时重新启动会丢失这些结果。</translation>
    </message>
    <message>
        <source>Result stored: %1</source>
        <translation>结果已保存：%1</translation>
    </message>
    <message>
        <source>the database refused the result</source>
        <translation>数据库拒绝写入该结果</translation>
    </message>
    <message>
        <source>Result not stored yet: %1. The match database %2 cannot be used (%3): the result is kept and stored once it can be used.</source>
        <translation>结果尚未保存：%1。比赛数据库 %2 无法使用（%3）：该结果会被保留，待数据库可用后再保存。</translation>
    </message>
    <message>
        <source>Result of game %1 waits for the web login to be reported.</source>
        <translation>场次 %1 的结果等待登录网络服务器后上报。</translation>
    </message>
    <message>
        <source>reported</source>
        <translation>已上报</translation>
    </message>
    <message>
        <source>refused (status %1)</source>
        <translation>被拒绝（状态 %1）</translation>
    </message>
    <message>
        <source>Result of game %1: refused (status %2), sent again up to %3 times.</source>
        <translation>场次 %1 的结果：被拒绝（状态 %2），将再发送最多 %3 次。</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>%1 秒内没有应答</translation>
    </message>
    <message>
        <source>web server not reachable</source>
        <translation>无法连接网络服务器</translation>
    </message>
    <message>
        <source>Result of game %1: not reported yet (%2), tried again until the web server answers.</source>
        <translation>场次 %1 的结果：尚未上报（%2），将一直重试，直到网络服务器应答。</translation>
    </message>
    <message>
        <source>Result of game %1: %2</source>
        <translation>场次 %1 的结果：%2</translation>
    </message>
    <message>
        <source>Result of game %1: waiting for the web server&apos;s answer before quitting.</source>
        <translation>场次 %1 的结果：退出前等待网络服务器的应答。</translation>
    </message>
    <message>
        <source>Result not reported to the web server: the match was played without a web game (the web server had no game scheduled for this console).</source>
        <translation>结果未上报网络服务器：本场比赛进行时没有网络比赛场次（网络服务器没有为本控制端安排比赛）。</translation>
    </message>
</context>
</TS>
