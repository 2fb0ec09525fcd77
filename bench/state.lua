-- wrk script: each request asks State.xsl for a random logged-in character.
-- Arguments: first character id, number of characters (tokens are 100000000 + id).
local first, count = 1001, 3000

function init(args)
  first = tonumber(args[1]) or first
  count = tonumber(args[2]) or count
  math.randomseed(os.time())
end

function request()
  local id = first + math.random(0, count - 1)
  return wrk.format("GET", "/State.xsl", { ["Cookie"] = "ID=" .. id .. "; Rnd=" .. (100000000 + id) })
end
