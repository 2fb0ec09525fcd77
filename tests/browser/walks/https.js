// The game over HTTPS through nginx as dist/nginx-jade.conf sets it up (tests/proxy/nginx.sh,
// with a throw-away certificate) in front of the walks' server: two players register and log
// in on the proxy's game port, get only Secure cookies, enter room 1 on the proxy's room port,
// and one hears what the other says there.
'use strict';

const path = require('path');
const { spawn } = require('child_process');

const work = process.env.JADE_WORK;
const proxy = spawn('bash', [path.join(__dirname, '../../proxy/nginx.sh'), path.join(work, 'nginx'),
                             process.env.JADE_BASE_PORT], { stdio: ['ignore', 'pipe', 'inherit'] });
const stopProxy = () => { if (proxy.exitCode === null) proxy.kill('SIGTERM'); };
process.on('exit', stopProxy);

const ready = new Promise((resolve, reject) => {
  let out = '';
  proxy.stdout.on('data', d => {
    out += d;
    const m = /ready (\d+)/.exec(out);
    if (m) resolve(Number(m[1]));
  });
  proxy.on('exit', code => reject(new Error(`nginx did not start (${code})`)));
});

ready.then(port => {
  process.env.JADE_PAGES = 'https://127.0.0.1';
  process.env.JADE_PAGES_PORT = String(port);
  const { GAME, viewport, step, check, seeLine, say, player, enterRoom, run } = require('../lib');
  // The certificate is the test's own: Chromium is told to take it.
  const options = { viewport, ignoreHTTPSErrors: true };
  run(async browser => {
    try {
      const a = { name: '令狐冲', pwd: 'https-a' };
      const b = { name: '任盈盈', pwd: 'https-b' };
      await step('two players register and log in over HTTPS', async () => {
        await player(browser, a, options);
        await player(browser, b, options);
        check(a.main.url().startsWith(`${GAME}/`), `the home page is at ${a.main.url()}`);
      });
      await step('every cookie the server set is Secure', async () => {
        const cookies = await a.ctx.cookies();
        check(cookies.length > 0, 'no cookies');
        const plain = cookies.filter(c => !c.secure).map(c => c.name);
        check(plain.length === 0, `cookies without Secure: ${plain.join(', ')}`);
      });
      await step('in room 1 through the proxy, one hears the other', async () => {
        const roomA = await enterRoom(a, 1);
        const roomB = await enterRoom(b, 1);
        check(roomB.url().startsWith('https://'), `the room page is at ${roomB.url()}`);
        await say(roomA, '隔着代理也听得见');
        await seeLine(roomB, '隔着代理也听得见');
      });
    } finally {
      stopProxy();
    }
  });
}, e => {
  console.error(`not ok - ${e.message}`);
  process.exitCode = 1;
});
