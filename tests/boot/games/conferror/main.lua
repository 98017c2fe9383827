print("main must not run") 
