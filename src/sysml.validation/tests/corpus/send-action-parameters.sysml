package SendActionParameters {
    part def Sender {
        port outlet;
        action notify {
            send "hello" via outlet to outlet;
            send "bare";
        }
    }
}
//! error send-action-parameters 6:13 A send action must have at least 2 owned input parameters, expected 1 more
