package {
    // A movie's main class: constructed after the blocks' scripts ran.
    public class MainClass {
        public function MainClass() {
            print("main class constructed", greeting());
        }
        private function greeting():String {
            return "hello";
        }
    }
}
print("script ran");
