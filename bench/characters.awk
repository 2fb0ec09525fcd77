# Prints SQL that inserts characters first..first+count-1, each logged in with a known
# session token (100000000 + id) and a distinct three-character Chinese name.
# Run with LC_ALL=C so that substr counts bytes (each character is 3 UTF-8 bytes).
BEGIN {
  a = "赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏"
  b = "云风雪月山水龙虎天地玄黄宇宙星辰江河湖海松竹梅兰剑刀琴书侠客"
  print "begin;"
  for (id = first; id < first + count; id++) {
    n = id
    name = substr(a, 3 * (n % 30) + 1, 3) substr(b, 3 * (int(n / 30) % 30) + 1, 3) substr(b, 3 * (int(n / 900) % 30) + 1, 3)
    printf "insert into Y(ID,C3,C7) values(%d,'%s','%d');\n", id, name, 100000000 + id
  }
  print "commit;"
}
