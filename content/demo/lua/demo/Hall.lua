-- The demo under the desktop game hall (scripts/demo --hall): once logged in through the hall
-- it names its account, reports an event and pays; the end of the tour exits through the hall.
-- Without hall arguments (port 0) it does nothing.
local Hall = {}

local function inHall()
  return QQHallSDK.Instance.port ~= 0
end

-- The hall connection opens a few frames after the start; the payment waits for it.
local function payWhenConnected()
  if QQHallSDK.Instance.connected then
    SDKInterface.InvokeSDK('{"event":"payGame","params":{"goodstokenurl":"https://pay.example/token?item=crate&n=1","sandbox":1}}')
    print_debug("demo: hall payment sent")
  else
    UI.Timers.inst:Add(0.1, 1, payWhenConnected)
  end
end

function Hall.loggedIn(text)
  if not inHall() then return end
  print_debug("demo: hall login", text:match('"openId"%s*:%s*"([^"]*)"'), "port " .. QQHallSDK.Instance.port)
  SDKInterface.InvokeSDK('{"event":"setAccountId","params":{"roleId":"demo-role"}}')
  SDKInterface.InvokeSDK('{"event":"reportData","params":{"data":{"event":"demo_login","lv":1}}}')
  print_debug("demo: hall event reported", "demo_login")
  payWhenConnected()
end

-- The hall asks before the client quits: a quit the scripts started goes through, any other
-- (the window's close button, a signal) is answered by exiting through the hall.
function Hall.askedToQuit()
  if QQHallSDK.Instance.isForceExit then
    print_debug("demo: hall exit")
  else
    print_debug("demo: hall asks to quit, exiting through the hall")
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end
end

return Hall
