// The chat rooms of this site in room order: room k listens on the game port + k.
// Keep the names equal to RoomName of the room files (5051.ini, 5052.ini, ...).
var JadeRooms = [
  { name: '聚贤大厅', note: '江湖朋友聚会之所' },
  { name: '新手村', note: '初入江湖，先来这里' },
  { name: '英雄擂台', note: '高手过招，点到为止' }
];
