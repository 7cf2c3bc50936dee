<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Orbel</name>
    <message>
        <source>Orbel can&apos;t open &quot;%1&quot;.</source>
        <translation>Orbel can&apos;t open &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Orbel can&apos;t save &quot;%1&quot;.</source>
        <translation>Orbel can&apos;t save &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>The snapshot cannot be saved to &quot;%1&quot;: %2</source>
        <translation>The snapshot cannot be saved to &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>segmentation fault</source>
        <translation>segmentation fault</translation>
    </message>
    <message>
        <source>bus error</source>
        <translation>bus error</translation>
    </message>
    <message>
        <source>illegal instruction</source>
        <translation>illegal instruction</translation>
    </message>
    <message>
        <source>arithmetic fault</source>
        <translation>arithmetic fault</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>aborted</translation>
    </message>
    <message>
        <source>it made a system call its confinement forbids</source>
        <translation>it made a system call its confinement forbids</translation>
    </message>
    <message>
        <source>its CPU time ran out</source>
        <translation>its CPU time ran out</translation>
    </message>
    <message>
        <source>it tried to write a file</source>
        <translation>it tried to write a file</translation>
    </message>
    <message>
        <source>killed</source>
        <translation>killed</translation>
    </message>
    <message>
        <source>its decoder stopped: %1</source>
        <translation>its decoder stopped: %1</translation>
    </message>
    <message>
        <source>its decoder stopped: exit code %1</source>
        <translation>its decoder stopped: exit code %1</translation>
    </message>
    <message>
        <source>its decoder gave a damaged answer</source>
        <translation>its decoder gave a damaged answer</translation>
    </message>
    <message>
        <source>its decoder ran out of memory (its limit is %1 MiB)</source>
        <translation>its decoder ran out of memory (its limit is %1 MiB)</translation>
    </message>
    <message>
        <source>it is damaged in its header</source>
        <translation>it is damaged in its header</translation>
    </message>
    <message>
        <source>it is damaged in its colour table</source>
        <translation>it is damaged in its colour table</translation>
    </message>
    <message>
        <source>it is damaged in its pixel data, from row %1</source>
        <translation>it is damaged in its pixel data, from row %1</translation>
    </message>
    <message>
        <source>it is damaged in its pixel data</source>
        <translation>it is damaged in its pixel data</translation>
    </message>
    <message>
        <source>it is damaged</source>
        <translation>it is damaged</translation>
    </message>
    <message>
        <source>it is damaged: %1</source>
        <translation>it is damaged: %1</translation>
    </message>
    <message>
        <source>it could not be opened: %1</source>
        <translation>it could not be opened: %1</translation>
    </message>
    <message>
        <source>it could not be read: %1</source>
        <translation>it could not be read: %1</translation>
    </message>
    <message>
        <source>it could not be read</source>
        <translation>it could not be read</translation>
    </message>
    <message>
        <source>it uses what Orbel cannot show: %1</source>
        <translation>it uses what Orbel cannot show: %1</translation>
    </message>
    <message>
        <source>it is too large: %1 MiB, where the limit is %2 MiB</source>
        <translation>it is too large: %1 MiB, where the limit is %2 MiB</translation>
    </message>
    <message>
        <source>there is not enough memory to decode it</source>
        <translation>there is not enough memory to decode it</translation>
    </message>
    <message>
        <source>its decoder %1 could not be started: %2</source>
        <translation>its decoder %1 could not be started: %2</translation>
    </message>
    <message>
        <source>its decoder did not take the file</source>
        <translation>its decoder did not take the file</translation>
    </message>
    <message>
        <source>its decoder took longer than %1 s</source>
        <translation>its decoder took longer than %1 s</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory.</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>An unknown error occurred.</translation>
    </message>
    <message>
        <source>Orbel can&apos;t start</source>
        <translation>Orbel can&apos;t start</translation>
    </message>
</context>
<context>
    <name>TFrmMain</name>
    <message>
        <source>https://mirelo-project.example/orbel/en/</source>
        <comment>the product page in the user&apos;s language</comment>
        <translation>https://mirelo-project.example/orbel/en/</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Reset Position</source>
        <translation>Reset Position</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Backword 10s</source>
        <translation>Backword 10s</translation>
    </message>
    <message>
        <source>Forward 30s</source>
        <translation>Forward 30s</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Could not initialize the player object.</source>
        <translation>Could not initialize the player object.</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>Save Snapshot</translation>
    </message>
    <message>
        <source>Little planet</source>
        <translation>Little planet</translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation>Fisheye</translation>
    </message>
    <message>
        <source>The view you had</source>
        <translation>The view you had</translation>
    </message>
    <message>
        <source>Auto-rotate on: the view turns after 5 seconds without input</source>
        <translation>Auto-rotate on: the view turns after 5 seconds without input</translation>
    </message>
    <message>
        <source>Auto-rotate off</source>
        <translation>Auto-rotate off</translation>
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
        <translation>An error occurred.</translation>
    </message>
</context>
</TS>
