// The site on three processes over one PostgreSQL behind nginx as their load balancer
// (several.sh: A serves the game's pages, B the operators and room 1, C rooms 2 and 3): two
// players register and log in through the balancer, one enters room 1 (on B), the other room 2
// (on C); the first changes room with /换房 typed in the chat, his window comes into 新手村 on the
// other process, and the second sees him arrive and hears him there.
'use strict';

const path = require('path');
const { spawn } = require('child_process');

const root = path.join(__dirname, '../../..');
const site = spawn(path.join(root, 'scripts/with-postgres.sh'),
                   [path.join(__dirname, '../several.sh'), process.env.JADE_SERVER, process.env.JADE_WORK],
                   { stdio: ['pipe', 'pipe', 'inherit'] });
// The site stops when its input ends: also when this walk dies.
const stopped = new Promise(resolve => site.on('exit', resolve));
async function stopSite(failed) {
  if (site.exitCode === null && !site.stdin.destroyed) site.stdin.end(failed ? 'failed\n' : '');
  await stopped;
}

const ready = new Promise((resolve, reject) => {
  let out = '';
  site.stdout.on('data', d => {
    out += d;
    const m = /ready (\d+) (\d+)/.exec(out);
    if (m) resolve(Number(m[1]));
  });
  site.on('exit', code => reject(new Error(`the site did not start (${code})`)));
});

ready.then(port => {
  process.env.JADE_PAGES = 'https://127.0.0.1';
  process.env.JADE_PAGES_PORT = String(port);
  const { GAME, ROOM, ARTIFACTS, WAIT, viewport, step, check, showing, user, line, seeLine, say, player, enterRoom, run } =
    require('../lib');
  const options = { viewport, ignoreHTTPSErrors: true };  // the test's own certificate
  const shot = (page, name) => page.screenshot({ path: path.join(ARTIFACTS, `several-${name}.png`) });
  run(async browser => {
    let failed = true;
    try {
      const a = { name: '东方白', pwd: 'several-a' };
      const b = { name: '西门雪', pwd: 'several-b' };
      await step('two players register and log in through the balancer (on A)', async () => {
        await player(browser, a, options);
        await player(browser, b, options);
        check(a.main.url().startsWith(`${GAME}/`), `the home page is at ${a.main.url()}`);
        await shot(a.main, 'home');
      });
      let roomA, roomB;
      await step('one enters 聚贤大厅 (room 1, on B), the other 新手村 (room 2, on C)', async () => {
        roomA = await enterRoom(a, 1);
        roomB = await enterRoom(b, 2);
        await showing(roomA.locator('#roomName'), '聚贤大厅');
        await showing(roomB.locator('#roomName'), '新手村');
        check(await user(roomB, a.name).count() === 0, `${a.name} is listed in 新手村 before he comes`);
        await shot(roomA, 'room1');
      });
      await step('/换房 新手村 brings his window into room 2 on the other process', async () => {
        await say(roomA, '/换房 新手村');
        await roomA.waitForURL(`${ROOM(2)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
        await showing(roomA.locator('#roomName'), '新手村');
        await showing(roomA.locator('#link'), '已连接');
        await user(roomA, a.name).waitFor();
        await user(roomA, b.name).waitFor();
        await shot(roomA, 'moved');
      });
      await step('the other player sees him arrive and hears what he says there', async () => {
        await seeLine(roomB, `${a.name}从聚贤大厅来到了新手村`);
        await user(roomB, a.name).waitFor();
        await say(roomA, '换了台机器也照样说话');
        await line(roomB, 'talk', '换了台机器也照样说话').waitFor();
        await say(roomB, '欢迎欢迎');
        await line(roomA, 'talk', '欢迎欢迎').waitFor();
        await shot(roomB, 'arrival');
      });
      await step('his home page (on A) counts both where they are: 2 in 新手村 on C, none left on B', async () => {
        const counts = async () => {
          await a.main.reload({ waitUntil: 'load' });
          const room = k => a.main.frameLocator('#roomList .room-count').nth(k).locator('body').innerText();
          return [await a.main.locator('[data-online]').first().innerText(), await room(0), await room(1)]
            .map(t => t.replace(/\s+/g, ' ').trim()).join(' | ');
        };
        // The game process sums the rows the room processes write when their counts change.
        const want = '2 | 0 人 | 2 人';
        let seen = '';
        for (const until = Date.now() + WAIT; seen !== want && Date.now() < until;) seen = await counts();
        check(seen === want, `the home page counts "${seen}", not "${want}"`);
        await shot(a.main, 'counts');
      });
      failed = false;
    } finally {
      await stopSite(failed);
    }
  });
}, e => {
  console.error(`not ok - ${e.message}`);
  process.exitCode = 1;
});
process.on('SIGTERM', () => process.exit(143));
