<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Orbel</name>
    <message>
        <source>Orbel can&apos;t open &quot;%1&quot;.</source>
        <translation>Orbel は「%1」を開けません。</translation>
    </message>
    <message>
        <source>Orbel can&apos;t save &quot;%1&quot;.</source>
        <translation>Orbel は「%1」を保存できません。</translation>
    </message>
    <message>
        <source>The snapshot cannot be saved to &quot;%1&quot;: %2</source>
        <translation>スナップショットを「%1」に保存できません: %2</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory.</source>
        <translation>メモリが足りません。</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>不明なエラーが発生しました。</translation>
    </message>
    <message>
        <source>Orbel can&apos;t start</source>
        <translation>Orbel を起動できません</translation>
    </message>
</context>
<context>
    <name>TFrmMain</name>
    <message>
        <source>https://mirelo-project.example/orbel/en/</source>
        <comment>the product page in the user&apos;s language</comment>
        <translation>https://mirelo-project.example/orbel/ja/</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>前へ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Reset Position</source>
        <translation>カメラ位置リセット</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>スナップショット</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>再生/停止</translation>
    </message>
    <message>
        <source>Backword 10s</source>
        <translation>10秒戻し</translation>
    </message>
    <message>
        <source>Forward 30s</source>
        <translation>30秒送り</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Could not initialize the player object.</source>
        <translation>プレーヤーを初期化できませんでした。</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>スナップショットを保存</translation>
    </message>
</context>
<context>
    <name>TTraBtnBase</name>
    <message>
        <source>%1 (%2)</source>
        <comment>a button&apos;s hint and its keys</comment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>TTraMediaStartFMX</name>
    <message>
        <source>An error occurred.</source>
        <translation>エラーが発生しました。</translation>
    </message>
</context>
</TS>
