<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>LumentracBackend</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
</context>
<context>
    <name>SubsystemUnavailableWindow</name>
    <message>
        <source>AI service unavailable</source>
        <translation>AI 服务不可用</translation>
    </message>
    <message>
        <source>The AI subsystem was not detected, and the AI service of the application cannot be used. Please go to the System Settings &gt; AI Module Management page to install.</source>
        <translation>未检测到 AI 子系统，应用的 AI 服务无法使用。请前往“系统设置 &gt; AI 模块管理”页面安装。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Go Now</source>
        <translation>立即前往</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Open Lumentrac</source>
        <translation>打开 Lumentrac</translation>
    </message>
    <message>
        <source>Pause Memory</source>
        <translation>暂停记忆</translation>
    </message>
    <message>
        <source>Start Memorizing</source>
        <translation>开始记忆</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
    <message>
        <source>Lumentrac-Memorizing...</source>
        <translation>Lumentrac-正在记忆...</translation>
    </message>
</context>
<context>
    <name>WindowSettings</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
</context>
</TS>
